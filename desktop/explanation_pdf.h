// The explanation of one employee on one PDF page (US Letter, portrait,
// Liberation Sans): titles in bold, each figure right-aligned in one
// column with its remark after it.  The text is made smaller when the
// explanation would not fit the page, so that it always takes one page.
#pragma once

#include <QString>
#include <vector>

#include "host/proposals/explanation.h"

namespace srfsn::desktop {

// False, with the reason in *why, when the file could not be written.
bool WriteExplanationPdf(const std::vector<host::ExplanationLine>& lines, const QString& path,
                         QString* why);

}  // namespace srfsn::desktop
