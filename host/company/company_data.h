// The data of a company ready for a current run, as `srfsn init` creates
// it, and the yearly UVT values that `srfsn uvt` lists and sets.
//
// A ready company holds the UVT of every year since the unit exists (2006),
// the income-tax table of Art. 383 E.T. in UVT, and the policy context
// "LEY" (the law in force since 2023, Law 2277 of 2022) with its groupings
// of payroll concepts.  The import of the company's payroll fills the
// groupings, the employees, their declared deductions and the history.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

// The policy context and the tax-table class of a ready company.
inline constexpr std::string_view kLawContext = "LEY";
inline constexpr std::string_view kLawTaxClass = "LEY";

// Grouping codes by class of payroll concept; the import puts each concept
// in the grouping of its class.
inline constexpr std::string_view kIncomeGrouping = "ING";      // labour income that counts
inline constexpr std::string_view kPensionGrouping = "PEN";     // mandatory pension
inline constexpr std::string_view kHealthGrouping = "SAL";      // mandatory health
inline constexpr std::string_view kAfcGrouping = "AFC";         // AFC and voluntary pension funds
inline constexpr std::string_view kAvcGrouping = "AVC";         // voluntary, mandatory fund
inline constexpr std::string_view kNotTaxableGrouping = "NGR";  // paid, outside the base

// Worker variables of the declared deductions (VTR.NUMERO).
inline constexpr int kPrepaidHealthVariable = 5;
inline constexpr int kHousingVariable = 6;
inline constexpr int kDependentsVariable = 7;

// Payroll type and accumulation code of the imported employees and history;
// the labour relation of an integral salary and of an ordinary one.
inline constexpr std::string_view kPayrollType = "NOM";
inline constexpr std::string_view kAccumulationCode = "NOM";
inline constexpr std::string_view kIntegralRelation = "INT";
inline constexpr std::string_view kOrdinaryRelation = "ORD";

struct PublishedUvt {
  int year;
  double value;
};

// The UVT of each year from 2006 on, as DIAN published it.
const std::vector<PublishedUvt>& PublishedUvtValues();

// One row of the income-tax table in UVT.
struct TaxBracket {
  double from_uvt;
  double to_uvt;  // 0: no upper bound
  double rate;    // percent
  double added_uvt;
};
const std::vector<TaxBracket>& Article383Table();

// The policy values of the context "LEY", key and value.
struct PolicyValue {
  std::string_view key;
  std::string_view value;
};
const std::vector<PolicyValue>& LawPolicyValues();

// Fills the host's tables of a new database with a ready company, in one
// transaction: nothing is written when any row fails (the failure says
// why).
Status FillReadyCompany(SqlBackend& db);

struct UvtRow {
  std::string year;
  std::string value;
};

// The UVT values of ESSO, by year.
Result<std::vector<UvtRow>> ReadUvtValues(SqlBackend& db);

// Whether a year and a value can be stored as a UVT value, and if not why:
// a year of four digits from 2006 on, and a positive number of pesos
// in the host's number form ("52374", "52374.5"; no thousands separator).
Status UvtValueProblem(std::string_view year, std::string_view value);

// Stores the UVT value of a year in ESSO, replacing the one there, in one
// transaction.  *replaced tells whether the year had one.
Status SetUvtValue(SqlBackend& db, std::string_view year, std::string_view value, bool* replaced);

}  // namespace srfsn::host
