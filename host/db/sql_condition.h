// The check of the user's extra condition of the employee selection
// (GLO:FILTRADO) before it is appended to the selection as " AND (...)".
//
// The condition is SQL by design, so it is not quoted: it is read token by
// token to make sure that it stays one expression inside those parentheses
// and that every SQL database the host runs on reads it the same way:
//   - strings '...' (a quote inside doubled) and quoted names "..." end
//     where both SQLite and PostgreSQL end them;
//   - parentheses never close one that the condition did not open, and all
//     that it opens are closed;
//   - no comment ("--", "/*"), no ";" (a second statement);
//   - no character whose meaning differs between the databases' readers:
//     backslash, "$" (dollar quotes, parameters), "[" and "]", backticks,
//     parameters ("?", ":", "@", "#"), a string glued to a word (E'...'
//     reads backslashes in PostgreSQL), and control characters other than
//     tab, line feed and carriage return;
//   - the text is valid UTF-8 and holds at least one token;
//   - a name before a parenthesis is a keyword (IN, EXISTS, CAST, ...) or
//     one of a few functions that read only their own arguments (upper,
//     trim, coalesce, count, ...), written as a plain word: no setting,
//     file, lock, sequence, sleep or write can be called;
//   - no query named with WITH (SQLite lets such a query recurse).
// What passes can only narrow the selection: the standard part of the
// selection and the condition are joined by AND.  Whether the condition is
// valid SQL at all is left to the database, which runs the selection on a
// read-only connection of its own with a time limit.
#pragma once

#include <string>
#include <string_view>

#include "host/text/result.h"

namespace srfsn::host {

// Whether the condition may be appended; otherwise the reason, in Spanish,
// why it cannot ("La condicion del filtro ...").
Status SqlConditionError(std::string_view condition);

}  // namespace srfsn::host
