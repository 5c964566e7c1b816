// The desktop part as the program and the part agree on it: the commands
// that the shared library libsrfsn-escritorio.so hands over, where the
// program looks for it, and its one entry point.  The program's side
// (loading the part, or refusing without it) is the command line's
// (app/cli/desktop_commands.h); the part's side is desktop/desktop_commands.cc.
#pragma once

#include <string>
#include <vector>

#include "app/session/run_session.h"
#include "host/platform/headless_platform.h"
#include "host/proposals/explanation.h"
#include "host/text/result.h"

namespace srfsn::app {

// The desktop part, as the shared library hands it over: its commands, with
// the signatures of the program's own (app/cli/desktop_commands.h).
struct DesktopPart {
  int (*run_with_device)(const RunRequest& request, const host::HeadlessAnswers& answers, int argc,
                         char** argv);
  int (*gui)(const std::string& db, int argc, char** argv);
  host::Status (*write_explanation_pdf)(const std::vector<host::ExplanationLine>& lines,
                                        const std::string& path, int argc, char** argv);
};

// The file of the desktop part, looked for next to the program and in the
// program's library folder (SRFSN_DESKTOP_DIR, relative to the program's folder).
inline constexpr const char* kDesktopFile = "libsrfsn-escritorio.so";
inline constexpr const char* kDesktopEntry = "srfsn_escritorio";

}  // namespace srfsn::app

// The one entry point of the desktop part: its commands when it was built
// for this version of the program (the version given), else nullptr.
extern "C" const srfsn::app::DesktopPart* srfsn_escritorio(const char* version);
