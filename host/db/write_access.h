// Whether a connection can make the writes a command is about to make,
// asked before anyone is computed: a run that would go through every
// employee and then fail every write is refused at the start instead,
// naming what is missing.
//
// PostgreSQL: not a standby in recovery, transactions not read-only by
// default (default_transaction_read_only of the role or the database),
// SELECT on the company's tables the run reads, and the privileges of the
// writes themselves.  SQLite: the file, and its folder for the journal or
// the write-ahead log, can be written, which the opening of the file for
// writing checks already.
#pragma once

#include <string>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

struct WriteNeeds {
  // A direct run or an approval: UPDATE of EMP.PORC_RFTE and EMP.PROCEDIMTO,
  // INSERT and UPDATE of EMV, and SELECT on every company table.
  bool company = false;
  // A proposal, an approval or a rejection: SELECT, INSERT and UPDATE on
  // srfsn's calculation tables, or CREATE on the schema where they are
  // missing.
  bool calculations = false;
  // SELECT on every company table: what a run, a proposal and an approval
  // read (a rejection reads none).
  bool reads_company = true;
  // An approval or a rejection: DELETE on SRFSN_CALCULO_TURNO too, where
  // the command gives the calculation's turn back.
  bool turn = false;
};

// Success when the connection can make the writes; otherwise the reason, in
// one sentence that names the database as `shown` and every missing
// privilege.
Status WriteRefusal(SqlBackend& db, const std::string& shown, const WriteNeeds& needs);

// srfsn's own tables of calculations, for the checks above.
inline constexpr const char* kCalculationTableNames[] = {
    "SRFSN_CALCULO", "SRFSN_CALCULO_EMP", "SRFSN_CALCULO_CIFRA", "SRFSN_CALCULO_EVENTO",
    "SRFSN_CALCULO_TURNO"};

}  // namespace srfsn::host
