/*
 * Makes Spanish (Colombia) Qt's default locale and loads Qt's own texts, trying the regional
 * translation before general Spanish.
 */
#include "desktop/qt_spanish.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QString>

namespace srfsn::desktop {

namespace {

QLocale Colombia() {
  return QLocale(QLocale::Spanish, QLocale::Colombia);
}

}  // namespace

bool LoadQtSpanish(QTranslator& qt_texts) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qtbase_es_CO when Qt ever ships one, else qtbase_es.
  return qt_texts.load(Colombia(), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
         qt_texts.load(QStringLiteral("qtbase_es"), folder);
}

void SpeakSpanish(QCoreApplication& application, QTranslator& qt_texts) {
  // Set whether or not the texts load, so default number and date formats are Colombian even
  // without translations.
  QLocale::setDefault(Colombia());
  if (LoadQtSpanish(qt_texts)) application.installTranslator(&qt_texts);
}

}  // namespace srfsn::desktop
