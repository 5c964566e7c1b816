// The commands that show windows: `srfsn run` without --web (the device
// dialog, the progress window and the preview, or their scripted answers)
// and `srfsn gui`.  The desktop build carries them out with Qt; a build
// without Qt runs the scripted export ("Archivo") through the headless
// platform and refuses what needs the desktop, with a message that says so.
#pragma once

#include <string>
#include <vector>

#include "app/run_session.h"
#include "host/explanation.h"
#include "host/headless_platform.h"

namespace srfsn::app {

// Why the device answers of a run outside the web process need the desktop
// that this build lacks; empty when the build can carry them out.
std::string DesktopRefusal(const host::HeadlessAnswers& answers);

// `srfsn run` without --web.  Returns an ExitCode.
int RunWithDevice(const RunRequest& request, const host::HeadlessAnswers& answers, int argc,
                  char** argv);

// `srfsn gui [--db FILE]`.  Returns an ExitCode.
int GuiCommand(const std::string& db, int argc, char** argv);

// `srfsn explain --pdf FILE`: why this build cannot write the page; empty
// when it can.
std::string PdfRefusal();
// The explanation of one employee as a one-page PDF; empty when written,
// otherwise why not.
std::string WriteExplanationPdf(const std::vector<host::ExplanationLine>& lines,
                                const std::string& path, int argc, char** argv);

}  // namespace srfsn::app
