// The exit-code table and the help lists made from it.
#include "app/session/exit_codes.h"

#include <algorithm>
#include <vector>

namespace srfsn::app {
namespace {

constexpr ExitCodeRow kRows[] = {
#define SRFSN_EXIT_CODE_ROW(name, code, rank, run_help, calc_help, readme) \
  {code, #name, rank, run_help, calc_help, readme},
    SRFSN_EXIT_CODES(SRFSN_EXIT_CODE_ROW)
#undef SRFSN_EXIT_CODE_ROW
};

// "  0  texto", "  10 texto", "  130 texto": the text starts after one
// blank beyond the code, and at least in the fifth column.
std::string HelpLine(int code, const char* text) {
  const std::string number = std::to_string(code);
  return "  " + number + (number.size() < 2 ? "  " : " ") + text;
}

// The order in which the codes win, as the help names it: the two signals
// share their place.
std::string WinningOrder() {
  std::vector<const ExitCodeRow*> ranked;
  for (const ExitCodeRow& row : kRows)
    if (row.rank > 0) ranked.push_back(&row);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const ExitCodeRow* a, const ExitCodeRow* b) { return a->rank < b->rank; });
  std::string order;
  int last_rank = 0;
  for (const ExitCodeRow* row : ranked) {
    if (row->rank == last_rank) continue;
    last_rank = row->rank;
    if (!order.empty()) order += ", ";
    order += row->code >= 128 ? "la señal" : std::to_string(row->code);
  }
  return order;
}

std::string RunHelp() {
  std::string help = "Códigos de salida de run:\n";
  for (const ExitCodeRow& row : kRows)
    if (row.run_help != nullptr && *row.run_help != '\0')
      help += HelpLine(row.code, row.run_help) + "\n";
  return help + "Si aplican varios gana el primero de " + WinningOrder() +
         "; cada falla se\ninforma en la salida de errores, que termina con una línea de resumen.";
}

std::string CalcHelp() {
  std::string help = "Códigos de salida de approve, reject y export:";
  for (const ExitCodeRow& row : kRows)
    if (row.calc_help != nullptr) help += "\n" + HelpLine(row.code, row.calc_help);
  return help;
}

}  // namespace

std::span<const ExitCodeRow> ExitCodeTable() {
  return kRows;
}

ExitCode FirstToWin(std::span<const ExitCode> applying) {
  ExitCode winner = kOk;
  const ExitCodeRow* best = nullptr;
  for (const ExitCode code : applying) {
    const ExitCodeRow* row = std::find_if(std::begin(kRows), std::end(kRows),
                                          [code](const ExitCodeRow& r) { return r.code == code; });
    if (best == nullptr || row->rank < best->rank) {
      winner = code;
      best = row;
    }
  }
  return winner;
}

const std::string kExitCodeHelp = RunHelp();
const std::string kCalcExitCodeHelp = CalcHelp();

}  // namespace srfsn::app
