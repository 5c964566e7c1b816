// The exit code of a run when several outcomes apply at once, the summary
// line that ends every run, and the README's list of the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/session/run_session.h"

namespace srfsn::app {
namespace {

// Sets the fields the table varies and leaves the other counts at their defaults. The stop message
// is the same in every row, so a difference in code comes from the outcome, the stop, the failed
// writes or the output failure.
RunResult Result(RunOutcome outcome, RunStop stop, int writes_failed, bool export_failed) {
  RunResult r;
  r.outcome = outcome;
  r.stop = stop;
  r.stop_message = "mensaje";
  r.counts.writes_failed = writes_failed;
  if (export_failed) r.output_failures.push_back("No se pudo escribir el archivo de exportación");
  return r;
}

// Takes the result by value and returns the changed copy, so it can wrap a Result(...) call inside
// a table row and add one failed read to any outcome or stop.
RunResult ReadsFailed(RunResult r) {
  r.counts.NotComputedBy(NotComputed::ReadFailed) = 1;
  return r;
}

// The rows pin the order pair by pair: SIGTERM beats an ending by the user, which beats a lost
// connection; a failed selection beats failed reads, which beat failed writes, which beat a failed
// export or trace. A new outcome needs rows that set it together with its neighbours in that
// order, since a row with one outcome alone proves no precedence.
TEST(ExitCode, FirstOfEndedCancelledStoppedSelectionWritesOutputWins) {
  using O = RunOutcome;
  using S = RunStop;
  struct Row {
    const char* id;
    RunResult result;
    // Not part of RunResult: ExitCodeOf takes it as a second argument, and alone it gives the same
    // code as a failed export.
    bool trace_failed;
    int code;
  };
  const Row rows[] = {
      {"clean", Result(O::Done, S::None, 0, false), false, kOk},
      {"export failed", Result(O::Done, S::None, 0, true), false, kOutputFailed},
      {"trace failed", Result(O::Done, S::None, 0, false), true, kOutputFailed},
      {"writes before output", Result(O::Done, S::None, 2, true), true, kWritesFailed},
      {"selection before writes", Result(O::Done, S::Selection, 1, true), false, kSelectionFailed},
      {"validation before output", Result(O::Done, S::Validation, 0, true), true, kRunStopped},
      {"refused output", Result(O::Refused, S::None, 0, false), true, kUsage},
      {"cancelled before output", Result(O::Cancelled, S::None, 0, false), true, kCancelled},
      {"ended by the user first", Result(O::EndedByUser, S::Validation, 3, true), true,
       kEndedByUser},
      {"reads failed before writes", ReadsFailed(Result(O::Done, S::None, 1, true)), true,
       kReadFailed},
      {"selection before reads", ReadsFailed(Result(O::Done, S::Selection, 0, false)), false,
       kSelectionFailed},
      {"lost connection before validation", Result(O::Done, S::ConnectionLost, 1, true), false,
       kConnectionLost},
      {"user before lost connection", Result(O::EndedByUser, S::ConnectionLost, 0, false), false,
       kEndedByUser},
      {"SIGTERM first", Result(O::EndedByUser, S::Terminated, 1, true), true, kTerminated},
      {"SIGINT", ReadsFailed(Result(O::Done, S::Interrupted, 0, false)), false, kInterrupted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(ExitCodeOf(row.result, row.trace_failed), row.code);
  }
}

// One RunResult is changed step by step, so each expected line depends on what the earlier steps
// left in it. Moving a block changes what the later ones must expect.
TEST(ExitCode, SummaryLineCountsTheEmployeesAndNamesTheStop) {
  RunResult r;
  // Filled by position, in the order the line prints them: 12 selected, 10 computed, 9 updated, 2
  // not computed, 1 failed write. The counts by reason stay at zero, so no parentheses appear yet.
  r.counts = {12, 10, 9, 2, 1};
  const std::string counts =
      "resumen: empleados seleccionados 12, calculados 10, actualizados 9, no calculados 2, "
      "escrituras fallidas 1";
  EXPECT_EQ(SummaryLine(r), counts);
  r.stop = RunStop::Validation;
  r.stop_message = "Fechas para el recalculo MAL DEFINIDAS";
  EXPECT_EQ(SummaryLine(r), counts + "; detenido: Fechas para el recalculo MAL DEFINIDAS");
  r.stop = RunStop::Selection;
  r.stop_message = "no such column: X";
  EXPECT_EQ(SummaryLine(r), counts + "; falló la selección: no such column: X");

  // The reasons follow the counts, before the stop.
  r.counts.NotComputedBy(NotComputed::DaysOfService) = 1;
  // Set after the days of service but expected before them: the line lists the reasons in an order
  // of its own, not in the order they were counted.
  r.counts.NotComputedBy(NotComputed::BadDivisor) = 1;
  EXPECT_EQ(SummaryLine(r), counts +
                                " (no calculados: 1 divisor no válido, 1 días de servicio); falló "
                                "la selección: no such column: X");

  // A failed read has its own reason; a lost connection and a signal say
  // that what was written stays.
  r.counts.NotComputedBy(NotComputed::ReadFailed) = 1;
  // The reasons now add up to 3 while the total still says 2. The line prints both as given and
  // does not reconcile them.
  r.stop = RunStop::ConnectionLost;
  r.stop_message = "server closed the connection unexpectedly";
  EXPECT_EQ(SummaryLine(r), counts +
                                " (no calculados: 1 divisor no válido, 1 error de lectura, 1 días "
                                "de servicio); se perdió la conexión con la base de datos: server "
                                "closed the connection unexpectedly; los empleados escritos hasta "
                                "ese momento se conservan");
  // With the reasons back at zero the parentheses disappear again.
  r.counts.not_computed_by = {};
  r.stop = RunStop::Terminated;
  // For a signal the message is the signal's name, and it goes inside the sentence instead of
  // after a colon.
  r.stop_message = "SIGTERM";
  EXPECT_EQ(SummaryLine(r), counts +
                                "; detenido por la señal SIGTERM: los empleados escritos hasta ese "
                                "momento se conservan");
}

// A file that cannot be opened gives an empty text, which then shows up as a heading or lead that
// is not found.
std::string ReadMe() {
  std::ifstream in(std::string(SRFSN_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README's table of run's exit codes says what the program's own table
// says: the same codes, in the same rows, with the same texts.
TEST(ExitCode, ReadMeTableListsTheCodesOfTheTable) {
  const std::string readme = ReadMe();
  const std::size_t start = readme.find("Exit codes of `srfsn run`");
  ASSERT_NE(start, std::string::npos);
  // The search for the separator row starts at the heading, so tables higher up are passed over.
  // The table ends at the first blank line after it.
  const std::size_t end = readme.find("\n\n", readme.find("|---|---|", start));
  std::vector<std::pair<std::string, std::string>> listed;
  std::istringstream lines(readme.substr(start, end - start));
  // The first cell must hold only digits, commas and spaces, which drops the title and separator
  // rows. Group 1 is the cell of codes and group 2 the text.
  const std::regex row(R"(^\| ([0-9, ]+) \| (.*) \|$)");
  for (std::string line; std::getline(lines, line);)
    if (std::smatch m; std::regex_match(line, m, row)) listed.emplace_back(m[1], m[2]);

  std::vector<std::pair<std::string, std::string>> expected;
  for (const ExitCodeRow& code : ExitCodeTable()) {
    // A null text keeps a code out of the README. An empty text means the code shares the row
    // above: a code 3 with a text followed by a code 4 without one is expected as the single row
    // "3, 4".
    if (code.readme == nullptr) continue;
    if (*code.readme == '\0' && !expected.empty())
      expected.back().first += ", " + std::to_string(code.code);
    else
      expected.emplace_back(std::to_string(code.code), code.readme);
  }
  EXPECT_EQ(listed, expected);
}

// The README names the same order of precedence as `srfsn run --help`.
TEST(ExitCode, ReadMeAndHelpNameTheSameWinningOrder) {
  // Returns the list of numbers that follows the lead. After the lead, "5, 4,\n3 or" becomes "5,
  // 4, 3 or", is cut at the first letter to "5, 4, 3 ", and loses its last space. Only the break
  // itself is evened out: indentation after it would stay as extra spaces.
  const auto order_after = [](const std::string& text, const std::string& lead) {
    const std::size_t at = text.find(lead);
    if (at == std::string::npos) return std::string("(no encontrado)");
    std::string order = text.substr(at + lead.size());
    std::replace(order.begin(), order.end(), '\n', ' ');
    order = order.substr(0, order.find_first_not_of("0123456789, "));
    return order.substr(0, order.find_last_not_of(' ') + 1);
  };
  const std::string readme = ReadMe();
  // The two leads are in different languages, so only the numbers after them are compared.
  EXPECT_EQ(order_after(readme, "When several apply, the first of the signal, "),
            order_after(kExitCodeHelp, "gana el primero de la señal, "));
}

}  // namespace
}  // namespace srfsn::app
