// The payroll function library: the seven functions that the computation
// asks of the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace srfsn::host {

class Payroll {
 public:
  virtual ~Payroll() = default;

  // Policy value of the key in the context, or the default when none is
  // configured.  The second default and the fifth argument have no effect.
  virtual std::string VARCPTGEN(std::string_view key, std::string_view dflt, std::string_view dflt2,
                                std::string_view context,
                                std::optional<std::uint8_t> fifth = std::nullopt) = 0;

  // Yearly value of the key ("UVT") for the year, "0" when none.
  virtual std::string LEERESSO_P(std::string_view key, std::string_view year, std::uint8_t a,
                                 std::uint8_t b) = 0;

  // Worker variable n of the employee whose record is current in EMP; 0 when
  // none.
  virtual double LEERVRBTRB(int n) = 0;

  // Sum of the payroll history of the employee (three identifiers) over the
  // concepts of the grouping, from day a to day b, both included; 0 when
  // none.  The sum is the exact sum of the stored amounts rounded once, so
  // it does not depend on the order of the rows.
  virtual double O_SALPRO(std::string_view cod_acum, std::string_view tipo_nom,
                          std::string_view empleado, std::string_view grouping, std::int32_t a,
                          std::int32_t b, std::uint8_t flag) = 0;

  // Absence days of the current employee of that type, in the grouping,
  // shared with the days a to b.
  virtual double O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b,
                          std::string_view type, std::uint8_t trace) = 0;

  // Non-zero when a row of the class covers the base (in UVT); the TIM
  // record then holds that row.
  virtual std::uint8_t O_TABIMP(std::string_view clase, double base) = 0;

  // The text as a quoted SQL string literal, single quotes doubled.
  virtual std::string FNSQLFMT(std::string_view text) = 0;

  // Whether the income-tax table of the class can be used: it has rows,
  // and every row of the class reads (otherwise `unreadable` names the
  // first value that does not, by table, column and row).
  struct TaxTableCheck {
    bool has_rows = false;
    std::string unreadable;
  };
  virtual TaxTableCheck CheckTaxTable(std::string_view clase) = 0;

  // Bad stored data met by the functions since the last call (a history row
  // whose value or date cannot be read), as one text naming table, column
  // and row; empty when none.  The functions answer as if the bad row were
  // absent; the caller decides what becomes of the employee.
  virtual std::string TakeDataError() = 0;

  // A read of the database that failed since the last call (a refused
  // privilege, a timeout, a lost connection, bytes that are no text), as
  // one text naming the table and the database's words; empty when none.
  // A failed read answers nothing: the figures of the call are not to be
  // used.  `of_run` when what failed is a value of the whole run (policy
  // values, yearly values, groupings, tax table), which stops the run; the
  // other reads are of the current employee.
  struct ReadFailure {
    std::string text;
    bool of_run = false;
  };
  virtual ReadFailure TakeReadFailure() { return {}; }

  // The days that the accumulations of the run's employees can ask of the
  // history, from the earliest first day to the latest last day, told once
  // the run is set up.  The history is then read for those days only; an
  // accumulation outside them is still answered in full.  A library that
  // reads no history may ignore it.
  virtual void HistoryDays(std::int32_t /*first*/, std::int32_t /*last*/) {}
};

}  // namespace srfsn::host
