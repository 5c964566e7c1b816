// The explanation of one employee on one PDF page (US Letter, portrait,
// Liberation Sans): titles in bold, each figure right-aligned in one
// column with its remark after it.  The text is made smaller when the
// explanation would not fit the page, so that it always takes one page.
#pragma once

#include <QString>
#include <vector>

#include "host/proposals/explanation.h"
#include "host/text/result.h"

namespace srfsn::desktop {

// A failure with the reason when the file could not be written.
host::Status WriteExplanationPdf(const std::vector<host::ExplanationLine>& lines,
                                 const QString& path);

}  // namespace srfsn::desktop
