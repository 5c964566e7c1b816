// Texts read from a database are UTF-8 only when the database says so: a
// database that stores bytes as they come (SQL_ASCII, or a SQLite file
// written by another program) can hold texts in another encoding.  Such a
// text is never taken for a code or a name; in the trace and the export
// each byte that cannot be decoded is written as U+FFFD, so that both files
// are always valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace srfsn::host {

// The words of every error text about a value that is no UTF-8 text, so
// that such a row is told apart from one with a value of the wrong kind.
inline constexpr std::string_view kNotUtf8 = "no es texto UTF-8 válido";

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not a
// valid one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

// True when the whole text is valid UTF-8.
bool IsUtf8(std::string_view s);

// The text with each byte that does not begin a valid sequence replaced by
// U+FFFD; the text itself when it is valid.
std::string ValidUtf8(std::string_view s);

}  // namespace srfsn::host
