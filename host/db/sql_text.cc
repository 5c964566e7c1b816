// String literals and quoted names of SQL statements.
#include "host/db/sql_text.h"

namespace srfsn::host {

namespace {

// `text` between `quote`s, each `quote` in it, and each backslash when
// `backslashes` is set, written twice.
std::string Doubled(std::string_view text, char quote, bool backslashes) {
  std::string out(1, quote);
  out.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == quote || (backslashes && c == '\\')) out += c;
    out += c;
  }
  out += quote;
  return out;
}

}  // namespace

std::optional<std::string> SqlLiteral(std::string_view text, LiteralRule rule) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // With standard_conforming_strings off a backslash in '...' starts an
  // escape; in E'...' it always does, whatever the setting.
  if (rule == LiteralRule::PostgresAnySetting && text.find('\\') != std::string_view::npos)
    return "E" + Doubled(text, '\'', true);
  return Doubled(text, '\'', false);
}

std::optional<std::string> SqlIdentifier(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  return Doubled(name, '"', false);
}

}  // namespace srfsn::host
