// Qt speaks Spanish in srfsn's windows: its own translations load and its
// standard buttons say so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include "desktop/qt_spanish.h"

namespace {

using namespace srfsn;

// Returns the one QApplication of the process, created on the first call and never destroyed. An
// empty QT_QPA_PLATFORM becomes "offscreen", so no display is needed; a value already set is kept.
QApplication& App() {
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and the argv pointer, so both must live as long as it
    // does.
    static int argc = 1;
    static char name[] = "srfsn_desktop_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }
  return *qApp;
}

TEST(QtSpanish, StandardButtonsAndLocaleAreSpanish) {
  QApplication& app = App();
  const QLocale before;
  QTranslator qt_texts;
  desktop::SpeakSpanish(app, qt_texts);
  ASSERT_FALSE(qt_texts.isEmpty()) << "faltan las traducciones de Qt (qt6-translations-l10n)";
  EXPECT_EQ(QLocale().name().toStdString(), "es_CO");
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No);
  const struct {
    QDialogButtonBox::StandardButton button;
    const char* text;
  } rows[] = {{QDialogButtonBox::Cancel, "Cancelar"},
              {QDialogButtonBox::Yes, "Sí"},
              {QDialogButtonBox::Ok, "Aceptar"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Qt marks a button's shortcut letter with '&', which is removed before comparing.
    EXPECT_EQ(box.button(row.button)->text().remove(QLatin1Char('&')).toStdString(), row.text);
  }
  // The translator and the default locale belong to the whole process: both are undone before
  // qt_texts goes out of scope.
  QCoreApplication::removeTranslator(&qt_texts);
  QLocale::setDefault(before);
}

}  // namespace
