// Texts written into SQL statements: string literals and quoted names.
//
// Values from outside go to the database as bound parameters.  These are
// for the few texts that must stand in the statement itself: the employee
// condition of the selection, the settings a PostgreSQL session starts
// with, the schema that qualifies a table's name.  A text holding the byte 0
// is refused: neither backend can carry it, and the statement would end
// where the text was cut.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace srfsn::host {

// How a string literal is read by the database that runs it.
enum class LiteralRule {
  // SQLite, and a PostgreSQL session with standard_conforming_strings on
  // (srfsn sets it on every session): quotes doubled, backslashes as they
  // are.
  Standard,
  // PostgreSQL before the session's own settings, with
  // standard_conforming_strings either way: the standard form, or E'...'
  // with its backslashes doubled when the text holds one.
  PostgresAnySetting,
};

// The text as a quoted SQL string literal; nothing when it holds the byte 0.
std::optional<std::string> SqlLiteral(std::string_view text,
                                      LiteralRule rule = LiteralRule::Standard);

// The name as a quoted SQL identifier ("name", its quotes doubled), read
// alike by SQLite and PostgreSQL, in the case it is written; nothing when
// it is empty or holds the byte 0.
std::optional<std::string> SqlIdentifier(std::string_view name);

}  // namespace srfsn::host
