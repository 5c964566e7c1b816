// The commands that show windows, as the program carries them out: through
// the desktop part (libsrfsn-escritorio.so, with Qt) when it is there, loaded
// the first time one of them is asked for, so that the web process and the
// commands on databases never load the window system.  Without the part (a
// build without Qt, a server, or the package srfsn-escritorio not
// installed) the scripted export ("Archivo") runs through the headless
// platform; the window, the printer, the report on disk and the page images
// answer that the desktop is missing.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/cli/desktop_commands.h"
#include "host/output/destinations.h"
#include "host/text/text.h"

// The font library keeps a cache it never frees once Qt has loaded the
// fonts, and the D-Bus library (Qt's link to the desktop under a display)
// keeps its connection's buffers; the leak checker of the sanitized build
// is told so.  (The leak checker reads this from the program, never from a
// library loaded later.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libdbus-1\n";
}

namespace srfsn::app {

namespace {

namespace fs = std::filesystem;

struct Loaded {
  const DesktopPart* part = nullptr;
  std::string missing;  // why there is no desktop, when part is null
};

#ifdef SRFSN_DESKTOP_DIR
// The folder of the running program; empty when the system does not say.
fs::path ProgramFolder() {
  std::error_code failed;
  const fs::path self = fs::read_symlink("/proc/self/exe", failed);
  return failed ? fs::path() : self.parent_path();
}

// Looks for the desktop part next to the program (the build tree) and in
// the program's own library folder (an installation), never along a search
// path that the environment could point elsewhere.
Loaded Load() {
  const fs::path folder = ProgramFolder();
  if (folder.empty()) return {nullptr, "no se sabe en qué carpeta está srfsn"};
  for (const fs::path& candidate :
       {folder / kDesktopFile, folder / SRFSN_DESKTOP_DIR / kDesktopFile}) {
    std::error_code ignored;
    if (!fs::is_regular_file(candidate, ignored)) continue;
    void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      return {nullptr, "la parte de escritorio de srfsn (" + candidate.string() +
                           ") no se pudo cargar: " + (why != nullptr ? why : "error")};
    }
    using Entry = const DesktopPart* (*)(const char*);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, kDesktopEntry));
    const DesktopPart* part = entry != nullptr ? entry(SRFSN_VERSION) : nullptr;
    if (part == nullptr) {
      dlclose(library);
      return {nullptr, "la parte de escritorio de srfsn (" + candidate.string() +
                           ") no es de la versión " SRFSN_VERSION};
    }
    // Kept loaded until the program ends: its windows and Qt live there.
    return {part, {}};
  }
  return {nullptr, std::string("falta la parte de escritorio de srfsn (") + kDesktopFile +
                       "; instale el paquete srfsn-escritorio)"};
}
#else
Loaded Load() {
  return {nullptr, "esta versión de srfsn se compiló sin Qt (sin escritorio)"};
}
#endif

const Loaded& Desktop() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

host::Status DesktopRefusal(const host::HeadlessAnswers& answers) {
  if (!answers.device_given) return {};
  // Only the destinations that need the desktop ask for it.
  const bool archivo = host::DestinationOf(answers.destination) == host::Destination::Archivo;
  if (archivo && !answers.print) return {};
  if (Desktop().part != nullptr) return {};
  const std::string& missing = Desktop().missing;
  if (!archivo)
    return host::Failure{
        missing + ": el destino " + std::string(host::Clip(answers.destination)) +
        " necesita la versión de escritorio; use --destination Archivo --output ARCHIVO, o "
        "--web"};
  return host::Failure{
      missing +
      ": --print (imprimir el reporte) necesita la versión de escritorio; el destino Archivo "
      "escribe el archivo de exportación sin --print"};
}

int RunWithDevice(const RunRequest& request, const host::HeadlessAnswers& answers, int argc,
                  char** argv) {
  if (const DesktopPart* part = Desktop().part)
    return part->run_with_device(request, answers, argc, argv);
  if (!answers.device_given)
    std::cerr << "srfsn: " << Desktop().missing
              << ": no hay diálogo de dispositivo; sirven --destination Archivo o --web\n";
  host::HeadlessPlatform platform(answers, std::cerr);
  if (request.show_progress) platform.ShowProgressOn(std::cerr);
  return RunSession(request, platform, RunOnThread, std::cout, std::cerr);
}

int GuiCommand(const std::string& db, int argc, char** argv) {
  if (const DesktopPart* part = Desktop().part) return part->gui(db, argc, argv);
  std::cerr << "srfsn: " << Desktop().missing
            << ": la ventana no está disponible; use srfsn run --web, o srfsn run "
               "--destination Archivo --output ARCHIVO\n";
  return kCannotStart;
}

host::Status PdfRefusal() {
  if (Desktop().part != nullptr) return {};
  return host::Failure{
      Desktop().missing +
      ": --pdf (la explicación en PDF) necesita la version de escritorio; sin --pdf la "
      "explicación sale por la salida estándar"};
}

host::Status WriteExplanationPdf(const std::vector<host::ExplanationLine>& lines,
                                 const std::string& path, int argc, char** argv) {
  if (const DesktopPart* part = Desktop().part)
    return part->write_explanation_pdf(lines, path, argc, argv);
  return PdfRefusal();
}

}  // namespace srfsn::app
