// The commands that show windows: `srfsn run` without --web (the device
// dialog, the progress window and the preview, or their scripted answers),
// `srfsn gui` and the explanation's PDF page.  The program carries them out
// through the desktop part, a shared library with Qt loaded only when one of
// them is asked for; without it (a build without Qt, or the part not
// installed) the scripted export ("Archivo") runs through the headless
// platform and what needs the desktop is refused, with a message that says
// so.
#pragma once

#include <string>
#include <vector>

#include "app/session/desktop_part.h"
#include "app/session/run_session.h"
#include "host/platform/headless_platform.h"
#include "host/proposals/explanation.h"

namespace srfsn::app {

// Fails, saying why, when the device answers of a run outside the web
// process need the desktop that this build lacks.
host::Status DesktopRefusal(const host::HeadlessAnswers& answers);

// `srfsn run` without --web.  Returns an ExitCode.
int RunWithDevice(const RunRequest& request, const host::HeadlessAnswers& answers, int argc,
                  char** argv);

// `srfsn gui [--db FILE]`.  Returns an ExitCode.
int GuiCommand(const std::string& db, int argc, char** argv);

// `srfsn explain --pdf FILE`: fails, saying why, when this build cannot
// write the page.
host::Status PdfRefusal();
// The explanation of one employee as a one-page PDF; a failure says why it
// was not written.
host::Status WriteExplanationPdf(const std::vector<host::ExplanationLine>& lines,
                                 const std::string& path, int argc, char** argv);

}  // namespace srfsn::app
