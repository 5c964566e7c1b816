// The commands that show windows, in a build without the Qt desktop (a
// server or a web process): the scripted export ("Archivo") runs through
// the headless platform; the window, the printer, the report on disk and
// the page images answer that this build has no desktop.
#include <iostream>

#include "app/desktop_commands.h"
#include "host/text.h"

namespace srfsn::app {

namespace {

constexpr const char* kNoDesktop = "esta versión de srfsn se compiló sin Qt (sin escritorio)";

}  // namespace

std::string DesktopRefusal(const host::HeadlessAnswers& answers) {
  if (!answers.device_given) return {};
  if (!host::SameCodeNoCase(answers.destination, "Archivo"))
    return std::string(kNoDesktop) + ": el destino " +
           std::string(host::Clip(answers.destination)) +
           " necesita la versión de escritorio; use --destination Archivo --output ARCHIVO, o "
           "--web";
  if (answers.print)
    return std::string(kNoDesktop) +
           ": --print (imprimir el reporte) necesita la versión de escritorio; el destino Archivo "
           "escribe el archivo de exportación sin --print";
  return {};
}

int RunWithDevice(const RunRequest& request, const host::HeadlessAnswers& answers, int, char**) {
  if (!answers.device_given)
    std::cerr << "srfsn: " << kNoDesktop
              << ": no hay diálogo de dispositivo; sirven --destination Archivo o --web\n";
  host::HeadlessPlatform platform(answers, std::cerr);
  if (request.show_progress) platform.ShowProgressOn(std::cerr);
  return RunSession(request, platform, RunOnThread, std::cout, std::cerr);
}

int GuiCommand(const std::string&, int, char**) {
  std::cerr << "srfsn: " << kNoDesktop
            << ": la ventana no está disponible; use srfsn run --web, o srfsn run "
               "--destination Archivo --output ARCHIVO\n";
  return kCannotStart;
}

std::string PdfRefusal() {
  return std::string(kNoDesktop) +
         ": --pdf (la explicación en PDF) necesita la version de escritorio; sin --pdf la "
         "explicación sale por la salida estándar";
}

std::string WriteExplanationPdf(const std::vector<host::ExplanationLine>&, const std::string&, int,
                                char**) {
  return PdfRefusal();
}

}  // namespace srfsn::app
