// The commands that show windows, with the Qt desktop: the desktop part,
// built as its own shared library (libsrfsn-escritorio.so) that the program
// loads only for them.  The QApplication exists only here: the web process
// and the commands that create databases never load the window system.  The
// commands stay in this file's own namespace and leave it only through
// srfsn_escritorio(), so that the program's own names never stand in for
// them.
#include <QApplication>
#include <QByteArray>
#include <QTranslator>
#include <QtGlobal>
#include <iostream>
#include <string_view>

#include "app/session/desktop_part.h"
#include "desktop/explanation_pdf.h"
#include "desktop/gui_thread.h"
#include "desktop/gui_window.h"
#include "desktop/qt_platform.h"
#include "desktop/qt_spanish.h"

namespace srfsn::app {

namespace {

// Without a screen Qt draws offscreen (the windows exist but nobody sees
// them) instead of failing to reach a display.
void DrawOffscreenWithoutScreen() {
  if (!desktop::HasScreen() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

// Qt's notes about the offscreen drawing are of no use to the user of a
// scripted run; its warnings and errors still go to standard error.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool qpa = context.category != nullptr && qstrncmp(context.category, "qt.qpa", 6) == 0;
  if (type == QtDebugMsg || type == QtInfoMsg || qpa ||
      text.contains(QLatin1String("propagateSizeHints")) ||
      text.contains(QLatin1String("XDG_RUNTIME_DIR")))
    return;
  std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << "\n";
}

int DeviceRun(const RunRequest& request, const host::HeadlessAnswers& answers, int argc,
              char** argv) {
  const bool scripted = !desktop::HasScreen() || answers.device_given;
  DrawOffscreenWithoutScreen();
  if (scripted) qInstallMessageHandler(QuietOffscreenNotes);
  QApplication application(argc, argv);
  QTranslator qt_texts;
  // Qt's buttons and dialogs in Spanish.
  desktop::SpeakSpanish(application, qt_texts);
  desktop::QtPlatform platform(
      scripted ? desktop::QtPlatform::Mode::Scripted : desktop::QtPlatform::Mode::Interactive,
      answers, std::cerr);
  if (request.show_progress) platform.ShowProgressOn(std::cerr);
  // The procedure runs on a worker thread; this thread serves the windows.
  return RunSession(request, platform, desktop::RunWhileServingGui, std::cout, std::cerr);
}

int Gui(const std::string& db, int argc, char** argv) {
  if (!desktop::HasScreen()) {
    std::cerr << "srfsn: la ventana necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); sin ella "
                 "use srfsn run --destination ...\n";
    return kCannotStart;
  }
  QApplication application(argc, argv);
  QTranslator qt_texts;
  // Qt's buttons and dialogs in Spanish.
  desktop::SpeakSpanish(application, qt_texts);
  desktop::GuiWindow window;
  if (!db.empty()) {
    RunRequest r = window.Request();
    r.db = db;
    window.SetRequest(r);
  }
  window.show();
  return application.exec();
}

host::Status ExplanationPdf(const std::vector<host::ExplanationLine>& lines,
                            const std::string& path, int argc, char** argv) {
  // The page needs the fonts of the window system, not a screen.
  DrawOffscreenWithoutScreen();
  qInstallMessageHandler(QuietOffscreenNotes);
  QApplication application(argc, argv);
  return desktop::WriteExplanationPdf(lines, QString::fromStdString(path));
}

}  // namespace

}  // namespace srfsn::app

extern "C" const srfsn::app::DesktopPart* srfsn_escritorio(const char* version) {
  static constexpr srfsn::app::DesktopPart kPart = {srfsn::app::DeviceRun, srfsn::app::Gui,
                                                    srfsn::app::ExplanationPdf};
  if (version == nullptr || std::string_view(version) != SRFSN_VERSION) return nullptr;
  return &kPart;
}
