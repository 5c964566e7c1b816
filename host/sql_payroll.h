// The payroll functions answered from the host's SQL tables.
//
// Built for a run of thousands of employees: every statement is prepared
// once; policy values, yearly values, groupings and tax-table classes are
// read once per run; the payroll history of an employee (ACUMULADO) is read
// once, when the employee's three identifiers change, kept in date order and
// every accumulation of that employee is summed from it.  A sum is exact:
// the stored amounts added without rounding and the total rounded once to
// the nearest double, so that it does not depend on the order in which the
// database returns the rows.  Codes compare without trailing spaces.  A
// stored value that cannot be read is left out and named in
// TakeDataError(); an income-tax table row that cannot be read makes the
// table unusable (CheckTaxTable).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/payroll.h"
#include "host/records.h"
#include "host/sql_backend.h"

namespace srfsn::host {

class SqlPayroll final : public Payroll {
 public:
  // emp is the record of the current employee (LEERVRBTRB, O_REVAPE); tim
  // receives the tax-table row found by O_TABIMP.  All three must outlive
  // this object.
  SqlPayroll(SqlBackend& db, const EmpRecord& emp, TimRecord& tim);
  ~SqlPayroll() override;
  SqlPayroll(const SqlPayroll&) = delete;
  SqlPayroll& operator=(const SqlPayroll&) = delete;

  std::string VARCPTGEN(std::string_view key, std::string_view dflt, std::string_view dflt2,
                        std::string_view context,
                        std::optional<std::uint8_t> fifth = std::nullopt) override;
  std::string LEERESSO_P(std::string_view key, std::string_view year, std::uint8_t a,
                         std::uint8_t b) override;
  double LEERVRBTRB(int n) override;
  double O_SALPRO(std::string_view cod_acum, std::string_view tipo_nom, std::string_view empleado,
                  std::string_view grouping, std::int32_t a, std::int32_t b,
                  std::uint8_t flag) override;
  double O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b, std::string_view type,
                  std::uint8_t trace) override;
  std::uint8_t O_TABIMP(std::string_view clase, double base) override;
  std::string FNSQLFMT(std::string_view text) override;
  TaxTableCheck CheckTaxTable(std::string_view clase) override;
  std::string TakeDataError() override;

 private:
  // One paid concept of the current employee's history.
  struct Paid {
    std::int32_t day;         // FECHA
    std::int32_t concept_id;  // the concept's number in concept_ids_
    double value;             // VALOR
  };
  // A history row left out: it is named when a sum would have taken it.
  struct Unreadable {
    std::int32_t concept_id;
    std::int32_t day;  // -1 when the date itself is unreadable
    std::string error;
  };
  struct TaxRow {
    double desde = 0;
    std::optional<double> hasta;  // none: no upper bound
    double tasa = 0;
    double descuento = 0;
    double adicion = 0;
  };
  // The rows of a class, and what made the table unusable: an unreadable
  // value or a failed read (blank when none).
  struct TaxClassRows {
    std::vector<TaxRow> rows;
    std::string unreadable;
  };
  // Concepts of a grouping, by concept number.
  using Members = std::vector<bool>;

  SqlStatement* Statement(std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                          std::string_view table);
  void NoteError(std::string text);
  void NoteSqlError(std::string_view table);
  std::int32_t ConceptId(std::string_view code);
  const Members& Grouping(std::string_view code);
  const TaxClassRows& TaxClass(std::string_view clase);
  void LoadHistory(std::string_view cod_acum, std::string_view tipo_nom, std::string_view empleado);

  SqlBackend& db_;
  const EmpRecord& emp_;
  TimRecord& tim_;
  std::string data_error_;

  // Policy values by context, then key; yearly values by key and year.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> policy_;
  std::unordered_map<std::string, std::string> yearly_;
  // Hashes a code as a string_view, so that a code read from a row is looked
  // up without building a string.
  struct CodeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view code) const {
      return std::hash<std::string_view>()(code);
    }
  };
  std::unordered_map<std::string, std::int32_t, CodeHash, std::equal_to<>> concept_ids_;
  std::unordered_map<std::string, Members> groupings_;
  std::unordered_map<std::string, TaxClassRows> tax_classes_;

  // The history of the employee last accumulated.
  bool history_loaded_ = false;
  std::string history_cod_acum_, history_tipo_nom_, history_empleado_;
  std::vector<Paid> history_;
  std::vector<Unreadable> unreadable_;

  std::unique_ptr<SqlStatement> varcpt_;
  std::unique_ptr<SqlStatement> esso_;
  std::unique_ptr<SqlStatement> vtr_;
  std::unique_ptr<SqlStatement> agrupacion_;
  std::unique_ptr<SqlStatement> acumulado_;
  std::unique_ptr<SqlStatement> ausencia_;
  std::unique_ptr<SqlStatement> tim_rows_;
};

}  // namespace srfsn::host
