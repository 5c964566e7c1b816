// The host's tables, one column table each: the names, types and keys that
// create the tables on every backend, and for the tables read into a record
// buffer (EMP, PRF, EMV, TNM, VSY, CPR, CPT) the record field of each
// column, which drives the reads and the writes of the data files.
//
// Column order is the order of CREATE TABLE.  A column of a record's table
// without a field is kept in the database (other programs use it) but never
// read or written by the run.  The key columns are the table's primary key
// and, for a record, the key a row is looked up and named by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/payroll/records.h"

namespace srfsn::host {

// How a column is stored and how its value becomes a record field.
enum class ColumnType {
  Text,     // as it is; a number takes its text form
  Integer,  // a whole number that fits the field
  Real,     // a number (a numeric text too); a blank text is 0
  Date,     // ISO text "YYYY-MM-DD" to a day number; blank is 0
};

// "TEXT", "INTEGER", "REAL" or "DATE": the portable name, which each backend
// turns into its own (SqlBackend::ColumnTypeSql).
std::string_view TypeName(ColumnType type);

template <class R>
using Field = std::variant<std::string R::*, std::int16_t R::*, std::int32_t R::*, double R::*>;

template <class R>
struct TableColumn {
  std::string_view name;
  ColumnType type;
  std::optional<Field<R>> field;  // none: stored, never read into the record
  bool key = false;               // part of the row's key: never rewritten, names the row
  bool written = false;           // written back by the run; no other column ever is
};

template <class R>
struct HostTable {
  std::string_view name;
  std::vector<TableColumn<R>> columns;
};

// The record buffer of the tables that the payroll functions read with
// statements of their own.
struct NoRecord {};

// The table of a record buffer: EmpRecord, PrfRecord, EmvRecord, TnmRecord,
// VsyRecord, CprRecord, CptRecord.
template <class R>
const HostTable<R>& RecordTable();
template <>
const HostTable<EmpRecord>& RecordTable<EmpRecord>();
template <>
const HostTable<PrfRecord>& RecordTable<PrfRecord>();
template <>
const HostTable<EmvRecord>& RecordTable<EmvRecord>();
template <>
const HostTable<TnmRecord>& RecordTable<TnmRecord>();
template <>
const HostTable<VsyRecord>& RecordTable<VsyRecord>();
template <>
const HostTable<CprRecord>& RecordTable<CprRecord>();
template <>
const HostTable<CptRecord>& RecordTable<CptRecord>();

// The other tables: the policy values (VARCPT), the yearly system values
// (ESSO), the income-tax table (TIM), the groupings of concepts
// (AGRUPACION), the payroll history (ACUMULADO), the worker variables (VTR)
// and the absences (AUSENCIA).
const std::vector<HostTable<NoRecord>>& PlainTables();
// One of them by name; a table of no name and no columns when there is
// none, which every statement on it refuses.
const HostTable<NoRecord>& PlainTable(std::string_view name);

// The column list of a table, "A, B, C", for the statements that name every
// column.
template <class R>
std::string ColumnList(const HostTable<R>& table) {
  std::string list;
  for (const TableColumn<R>& column : table.columns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

}  // namespace srfsn::host
