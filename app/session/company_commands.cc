/*
 * Sets or lists the yearly UVT values and reports what a semester run would lack. Both commands
 * check their arguments before opening the database, so a usage error returns kUsage without
 * touching it. They then share Open, read or write through the host functions, and turn a failed
 * Status or Result into its reason on err plus kCannotStart. Results go to out and diagnostics to
 * err, so the output can be piped.
 */
#include "app/session/company_commands.h"

#include <memory>
#include <vector>

#include "app/session/run_session.h"
#include "host/company/company_data.h"
#include "host/company/run_readiness.h"
#include "host/db/open_database.h"

namespace srfsn::app {

namespace {

// Null means the reason is already on err, so callers just return kCannotStart.
std::unique_ptr<host::SqlBackend> Open(const std::string& db, std::ostream& err) {
  auto backend = host::OpenDatabase(db);
  if (!backend) {
    err << "srfsn: " << backend.why() << "\n";
    return nullptr;
  }
  return std::move(*backend);
}

}  // namespace

int UvtCommand(const std::string& db, const std::string& year, const std::string& value,
               std::ostream& out, std::ostream& err) {
  // Either argument alone selects set mode, so a year without a value is refused below instead of
  // falling through to the listing.
  const bool set = !year.empty() || !value.empty();
  if (set && (year.empty() || value.empty())) {
    err << "srfsn: para fijar la UVT de un año indique --year y --value juntos\n";
    return kUsage;
  }
  if (set) {
    if (const host::Status valid = host::UvtValueProblem(year, value); !valid) {
      err << "srfsn: " << valid.why() << "\n";
      return kUsage;
    }
  }
  auto backend = Open(db, err);
  if (!backend) return kCannotStart;
  if (set) {
    // Filled by SetUvtValue; it only changes the confirmation text, not the exit code.
    bool replaced = false;
    if (const host::Status stored = host::SetUvtValue(*backend, year, value, &replaced); !stored) {
      err << "srfsn: " << stored.why() << "\n";
      return kCannotStart;
    }
    out << "UVT " << year << ": " << value << (replaced ? " (reemplaza el valor anterior)" : "")
        << "\n";
    return kOk;
  }
  const host::Result<std::vector<host::UvtRow>> rows = host::ReadUvtValues(*backend);
  if (!rows) {
    err << "srfsn: " << rows.why() << "\n";
    return kCannotStart;
  }
  for (const host::UvtRow& r : *rows) out << r.year << " " << r.value << "\n";
  // An empty table still ends with kOk; the note goes to err so that out holds nothing but rows.
  if (rows->empty()) err << "srfsn: la tabla ESSO no tiene valores de la UVT\n";
  return kOk;
}

int CheckCommand(const std::string& db, const std::string& semester, const std::string& context,
                 std::ostream& out, std::ostream& err) {
  const auto run = SemesterRunOf(semester);
  if (!run) {
    err << "srfsn: --semester debe ser AAAA-06 (la corrida de junio) o AAAA-12 (la de "
           "diciembre): "
        << semester << "\n";
    return kUsage;
  }
  auto backend = Open(db, err);
  if (!backend) return kCannotStart;
  const host::RunPlan plan{run->from, run->to, run->year, context};
  std::vector<std::string> causes;
  // The status tells whether the check itself worked; what is missing arrives in causes, so a
  // failed read gives kCannotStart and a non-empty list kRunStopped.
  if (const host::Status read = host::MissingForRun(*backend, plan, &causes); !read) {
    err << "srfsn: " << read.why() << "\n";
    return kCannotStart;
  }
  for (const std::string& cause : causes) out << cause << "\n";
  if (!causes.empty()) {
    err << "srfsn: la corrida " << semester << " (" << plan.from << " a " << plan.to << ", UVT de "
        << plan.year << ") no está lista: " << causes.size()
        << (causes.size() == 1 ? " causa\n" : " causas\n");
    return kRunStopped;
  }
  out << "Lista la corrida " << semester << ": período " << plan.from << " a " << plan.to
      << ", UVT de " << plan.year << ", contexto " << context << "\n";
  return kOk;
}

}  // namespace srfsn::app
