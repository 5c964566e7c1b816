// The command line in Spanish: the help screens and the parse errors of
// CLI11, whose own texts are English.
//
//   SpanishHelp(app)   help flag, labels and layout of every help screen
//   SpanishFailure     the message that a parse error leaves on standard error
//   SpanishParseError  the error text alone, without the hint to --help
//
// Call SpanishHelp on the main App before adding its subcommands, so that
// every subcommand inherits the help flag and the formatter.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace srfsn::app {

void SpanishHelp(CLI::App& app);

std::string SpanishParseError(const CLI::App& app, const CLI::Error& error);

std::string SpanishFailure(const CLI::App* app, const CLI::Error& error);

}  // namespace srfsn::app
