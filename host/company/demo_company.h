// A synthetic Colombian company for demonstrations, tests and benchmarks.
//
// Employees with a year of fortnightly payroll history (2012, payrolls on the
// 15th and the last day of each month) by concept, the groupings of those
// concepts, absences, worker variables, the withholding parameters, the
// system values, the 2012 withholding policy of context "RET", the UVT of
// 2012 and 2013 and the income-tax table of class "A".  The same employee
// count and seed always give the same company.
#pragma once

#include <string>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

// Creates the tables (when missing) and their indexes and fills them in
// one transaction, which commits them; the database must hold no employees
// yet.  A transaction the caller began (the drop of the company being
// replaced) is that transaction, so that the company is replaced whole or
// not at all.  A failure with the reason, everything rolled back.
Status BuildDemoCompany(SqlBackend& db, int employees, unsigned seed);

}  // namespace srfsn::host
