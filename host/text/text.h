// Fixed-width and zero-terminated texts of the host platform.
//
// Texts are UTF-8 and every width counts characters (code points), not bytes.
// A fixed-width text of n characters is padded with spaces; a zero-terminated
// text of n holds at most n characters here.  Comparisons of codes ignore
// trailing spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace srfsn::host {

// Number of characters (code points) of a UTF-8 text.
std::size_t CharCount(std::string_view s);

// The first n characters of s (all of s when it is shorter).
std::string Cut(std::string_view s, std::size_t n);

// s cut to n characters or padded with spaces to n characters.
std::string Fixed(std::string_view s, std::size_t n);

// s without its trailing spaces.
std::string_view Clip(std::string_view s);

// s without its leading spaces.
std::string_view LeftTrim(std::string_view s);

// Upper case of the ASCII letters and of the Spanish accented letters
// (á é í ó ú ü ñ); every other character is kept.
std::string Upper(std::string_view s);

// True when s holds nothing but spaces.
bool IsBlank(std::string_view s);

// Codes compare equal when they are equal without trailing spaces.
bool SameCode(std::string_view a, std::string_view b);

// Codes compared upper-cased, trailing spaces ignored.
bool SameCodeNoCase(std::string_view a, std::string_view b);

// Control characters (line feeds, tabs, ...) replaced by spaces, so that a
// trace line never spans two lines.
std::string ControlsToSpaces(std::string_view s);

// A part of a file name built from outside input: every character other than
// an ASCII letter, a digit, '.', '_' or '-' becomes '_' (one '_' per
// character), so that the name stays in its directory.
std::string SafeFileNamePart(std::string_view s);

}  // namespace srfsn::host
