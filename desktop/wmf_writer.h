// Placeable Windows Metafiles: the page images of the preview page queue.
//
// A page is written as 16-bit metafile records in an anisotropic mapping
// whose window is the page in twips (1440 units an inch), preceded by the
// 22-byte placeable header.  Texts are written in the Windows-1252 code page.
#pragma once

#include <string>
#include <string_view>

namespace srfsn::desktop {

// The UTF-8 text in Windows-1252: Latin letters with accents, ñ, ¿, ¡, €,
// the typographic quotes and dashes keep their character; any other
// character, and any byte that is not valid UTF-8, becomes '?'.  Control
// characters become spaces, so a text stays on its line.
std::string ToWindows1252(std::string_view utf8);

}  // namespace srfsn::desktop
