// The payroll functions answered from the host's SQL tables.
//
// Built for a run of thousands of employees: every statement is prepared
// once; policy values, yearly values, groupings and tax-table classes are
// read once per run; the payroll history of an employee (ACUMULADO) is read
// once, when the employee's three identifiers change, kept in date order and
// every accumulation of that employee is summed from it.  The history is
// read for the days the run's accumulations can ask (HistoryDays), so that
// stored years outside them cost nothing; a sum outside those days reads
// again for them.  Worker variables and absences are read as they are
// asked.  The history, the worker variables and the absences of an
// employee may instead come read ahead (ReadAheadFrom), with the sums that
// the run is expected to ask of that history worked out there; a sum asked
// of the same rows, grouping and days is taken from those, any other is
// worked out here.  A sum is exact:
// the stored amounts added without rounding and the total rounded once to
// the nearest double, so that it does not depend on the order in which the
// database returns the rows.  Codes compare without trailing spaces.  A
// stored value that cannot be read is left out and named in
// TakeDataError(); an income-tax table row that cannot be read makes the
// table unusable (CheckTaxTable).  A statement that fails is named in
// TakeReadFailure(), and nothing of what it read is kept for the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/payroll/payroll.h"
#include "host/payroll/records.h"

namespace srfsn::host {

// One accumulation's answer from a history: the exact sum, the first
// unreadable row that the sum would have taken (blank when none), and
// whether the total stays within the range of the numbers.
struct HistorySum {
  double sum = 0;
  bool finite = true;
  std::string unreadable;
};

// An accumulation the run is expected to ask of the next employees, as the
// employees before them asked it: the grouping (without trailing spaces)
// and the days.  A first or last day near the asking employee's hire date
// is kept as days from the hire date, so that it follows each employee's
// own hire date.
struct ExpectedSum {
  std::string grouping;
  std::int32_t a = 0, b = 0;
  bool a_from_hire = false, b_from_hire = false;
  friend bool operator==(const ExpectedSum&, const ExpectedSum&) = default;
};

// Every grouping's concepts, numbered for summing history rows away from
// the run's thread.  Made once the groupings are read, and never changed.
struct GroupingIndex {
  struct CodeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view code) const {
      return std::hash<std::string_view>()(code);
    }
  };
  std::unordered_map<std::string, std::int32_t, CodeHash, std::equal_to<>> concept_ids;
  std::unordered_map<std::string, std::vector<bool>, CodeHash, std::equal_to<>> members;
};

// The stored rows of one employee that the payroll functions answer from:
// the history of its three identifiers over a span of days, its worker
// variables, its absences and its row of the health variable, as read,
// before anything is made of them.
// Read on the run's connection when first needed, or ahead of the run on a
// connection of its own (ReadAhead).
struct EmployeeRows {
  // The three identifiers, without trailing spaces.
  std::string cod_acum, tipo_nom, empleado;

  struct Paid {
    std::string code;  // CONCEPTO, without trailing spaces
    std::int32_t day;  // FECHA
    double value;      // VALOR
  };
  // A history row that cannot be read: named when a sum would have taken it.
  struct Unreadable {
    std::string code;
    std::int32_t day;  // -1 when the date itself is unreadable
    std::string error;
  };
  bool has_history = false;
  std::int32_t first = 0, last = -1;  // the days the history was read for
  std::vector<Paid> history;          // in date order
  std::vector<Unreadable> unreadable;
  std::string history_error;  // the database's words when the read failed

  struct Variable {
    double numero = 0;
    double value = 0;
    std::string bad;  // the value as shown, when it is no number
  };
  bool has_variables = false;
  std::vector<Variable> variables;  // by NUMERO, in the stored order within one
  std::string variables_error;

  struct Absence {
    std::string code, type;  // without trailing spaces
    std::int32_t from = 0, to = 0;
    std::string bad;  // the data error text, when a date cannot be read
    bool covers_days = false;
  };
  bool has_absences = false;
  std::vector<Absence> absences;
  std::string absences_error;

  // The employee's row of the run's health variable (EMV), read as the
  // run's own read of it reads it (StartEmployeeVariable).
  struct HealthVariable {
    enum class Outcome {
      kFound,     // record holds the row
      kNotThere,  // the employee has no row of the variable
      kBadData,   // a stored value cannot be read: error is the data error text
      kFailed,    // the read failed: error is the database's words
    };
    bool read = false;
    std::string variable;  // the variable read for, without trailing spaces
    Outcome outcome = Outcome::kFailed;
    EmvRecord record;
    std::string error;
  };
  HealthVariable health_variable;

  // A code of a history row or an absence that is no UTF-8 text (a
  // database that stores another encoding): the employee cannot be told
  // which concept it is, so nothing of its rows is used.
  std::string undecodable;

  // The accumulations worked out from `history` where the rows were read,
  // for the sums the run was expected to ask (WorkOutSums).  The run takes
  // one only when it asks the same grouping and days of these same rows;
  // any other sum it works out itself.
  struct Sum {
    std::string grouping;
    std::int32_t a = 0, b = 0;
    HistorySum result;
  };
  std::vector<Sum> sums;
};

// Works out the expected accumulations of rows' history for an employee
// hired on day `hire`, exactly as O_SALPRO sums them.  Nothing when the
// history was not read.
void WorkOutSums(EmployeeRows& rows, const GroupingIndex& groupings,
                 const std::vector<ExpectedSum>& expected, std::int32_t hire);

// Reads EmployeeRows on one connection, its statements prepared once.
class EmployeeReader {
 public:
  explicit EmployeeReader(SqlBackend& db);
  ~EmployeeReader();
  EmployeeReader(const EmployeeReader&) = delete;
  EmployeeReader& operator=(const EmployeeReader&) = delete;

  // The history of rows' three identifiers from day first to day last.
  void ReadHistory(EmployeeRows& rows, std::int32_t first, std::int32_t last);
  void ReadVariables(EmployeeRows& rows);
  void ReadAbsences(EmployeeRows& rows);
  // The three reads of an employee, in one round trip where a server can,
  // with `also` (bound, or null) in the same round trip.
  void ReadEmployee(EmployeeRows& rows, std::int32_t first, std::int32_t last,
                    SqlStatement* also = nullptr);

  // The concepts that any grouping holds (without trailing spaces): the
  // history read from then on seeks the rows of these concepts only, each
  // by the employee, the concept and the days, so that an ordinary index on
  // (EMPLEADO, CONCEPTO, FECHA) bounds it by date.  Rows of other concepts
  // never count in a sum.
  void SetConcepts(std::vector<std::string> concepts);

  // The statement of the history read of every concept (parameters: the
  // employee, the accumulator and the payroll type as BindCode binds them,
  // then the first and the last day as ISO dates).
  static std::string HistorySql(const SqlBackend& db);
  // The statement of the history read of `concepts` concepts; empty when
  // the database cannot seek them so.  seek_concepts: each concept sought
  // in ranges of the company's index on (EMPLEADO, CONCEPTO, FECHA)
  // (SeeksConcepts).
  static std::string HistorySql(const SqlBackend& db, std::size_t concepts,
                                bool seek_concepts = false);
  // True when the history can be sought by concept (see HistorySql).
  static bool SeeksConcepts(SqlBackend& db);

 private:
  // Each read prepared and bound (null when there is nothing to read, or
  // its statement could not be prepared: the rows then say why), then its
  // rows taken.
  SqlStatement* StartHistory(EmployeeRows& rows, std::int32_t first, std::int32_t last);
  void FinishHistory(SqlStatement& st, EmployeeRows& rows);
  SqlStatement* StartVariables(EmployeeRows& rows);
  void FinishVariables(SqlStatement& st, EmployeeRows& rows);
  SqlStatement* StartAbsences(EmployeeRows& rows);
  void FinishAbsences(SqlStatement& st, EmployeeRows& rows);
  void BindConceptHistory(SqlStatement& st, const EmployeeRows& rows, std::int32_t first,
                          std::int32_t last) const;

  SqlBackend& db_;
  bool has_concepts_ = false;
  std::vector<std::string> concepts_;
  // The history statement's text, chosen when the concepts are set: by
  // concept (by_concept_) or of every concept.
  std::string history_sql_;
  bool by_concept_ = false;
  bool seek_concepts_ = false;
  std::unique_ptr<SqlStatement> acumulado_;
  std::unique_ptr<SqlStatement> vtr_;
  std::unique_ptr<SqlStatement> ausencia_;
};

// Where the payroll functions find the rows of the current employee read
// ahead of the run.
class EmployeeRowsSource {
 public:
  virtual ~EmployeeRowsSource() = default;
  // The days of the history to read ahead.
  virtual void Days(std::int32_t first, std::int32_t last) = 0;
  // The concepts of the history to read ahead (EmployeeReader::SetConcepts).
  virtual void Concepts(const std::vector<std::string>& /*concepts*/) {}
  // The rows read ahead for the employee whose record is current, waiting
  // for them while they are read; null when this employee was not read
  // ahead.
  virtual std::shared_ptr<const EmployeeRows> Current(const EmpRecord& emp) = 0;
  // The groupings to sum by, and the accumulations to work out ahead for
  // the next employees; each replaces what was told before.
  virtual void SumsBy(std::shared_ptr<const GroupingIndex> /*groupings*/) {}
  virtual void Expect(std::shared_ptr<const std::vector<ExpectedSum>> /*sums*/) {}
  // Rows the run is done with, handed back so that they are freed away
  // from the run's thread.
  virtual void GiveBack(std::shared_ptr<const EmployeeRows> /*rows*/) {}
};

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
  ReadFailure TakeReadFailure() override;
  void HistoryDays(std::int32_t first, std::int32_t last) override;

  // The rows read ahead of the run, taken in place of reading them here;
  // null: everything is read on this object's connection.
  void ReadAheadFrom(EmployeeRowsSource* source) { source_ = source; }

 private:
  // One paid concept of the current employee's history.
  struct Paid {
    std::int32_t day;         // FECHA
    std::int32_t concept_id;  // the concept's number in concept_ids_
    double value;             // VALOR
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
  void NoteReadFailure(std::string text, bool of_run);
  std::int32_t ConceptId(std::string_view code);
  const Members& Grouping(std::string_view code);
  // Every grouping's concepts, read once for the run; false when they
  // cannot be read.
  bool LoadGroupings();
  const TaxClassRows& TaxClass(std::string_view clase);
  // The rows of the current employee (emp_), taken from the source or
  // begun afresh when the employee changed.
  EmployeeRows& CurrentRows();
  // Numbers the held rows' concepts for summing here, once a sum is not
  // among those worked out ahead.
  void NumberHistory();
  // An accumulation's answer, with its data errors noted.
  double Answer(const HistorySum& sum);
  // Notes the accumulation among those the next employees are expected to
  // ask.
  void NoteAsked(std::string_view grouping, std::int32_t a, std::int32_t b);
  void LoadHistory(std::string_view cod_acum, std::string_view tipo_nom, std::string_view empleado,
                   std::int32_t a, std::int32_t b);

  SqlBackend& db_;
  const EmpRecord& emp_;
  TimRecord& tim_;
  std::string data_error_;
  ReadFailure read_failure_;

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
  bool groupings_loaded_ = false;
  std::vector<std::string> grouped_concepts_;  // the concepts of any grouping
  std::unordered_map<std::string, TaxClassRows> tax_classes_;

  EmployeeReader reader_;
  EmployeeRowsSource* source_ = nullptr;
  // The days every history read covers at least (none while first > last).
  std::int32_t days_first_ = 1, days_last_ = 0;

  // The rows of the current employee, shared with the source when read
  // ahead; own_ holds what was read here.
  std::shared_ptr<const EmployeeRows> taken_;
  EmployeeRows own_;
  bool have_current_ = false;
  // The history summed from: the rows' history with the concepts numbered.
  bool history_loaded_ = false;
  std::string history_cod_acum_, history_tipo_nom_, history_empleado_;
  std::int32_t history_first_ = 0, history_last_ = -1;
  std::vector<Paid> history_;
  // The held history is the rows read ahead (taken_), whose sums worked
  // out ahead answer the sums they hold; its concepts are numbered into
  // history_ only when a sum is not among them.
  bool history_from_taken_ = false;
  bool history_numbered_ = false;
  const EmployeeRows* history_rows_ = nullptr;
  // The groupings as given to the source, and the accumulations the
  // employees asked (most recent last, at most kExpectedSums), as told to
  // it.
  std::shared_ptr<const GroupingIndex> grouping_index_;
  std::vector<ExpectedSum> asked_;
  bool asked_changed_ = false;
  struct Unreadable {
    std::int32_t concept_id;
    std::int32_t day;
    std::string error;
  };
  std::vector<Unreadable> unreadable_;

  std::unique_ptr<SqlStatement> varcpt_;
  std::unique_ptr<SqlStatement> esso_;
  std::unique_ptr<SqlStatement> agrupacion_;
  std::unique_ptr<SqlStatement> tim_rows_;
};

}  // namespace srfsn::host
