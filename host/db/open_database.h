// The host's database by the name the user gives it (`--db`, the window's
// database field): a SQLite file path, or a PostgreSQL server database as a
// postgresql:// or postgres:// URI.  Every command opens its database here.
//
// A server URI never carries the password: libpq takes it from PGPASSWORD,
// ~/.pgpass or a service file.  A URI with a password, or with any other
// key that libpq holds secret (sslpassword, ...), is refused, and no
// message ever shows one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

// True for a postgresql:// or postgres:// URI.
bool IsServerDatabase(std::string_view db);

// The name as messages show it: the URI without any password or other
// secret in it (the value of every secret key, however its name is
// percent-encoded, and every time it appears).
std::string ShownDatabase(std::string_view db);

// An existing database, for reading and writing; a failure with the
// reason ("no existe la base de datos ...", "no se puede abrir ...").
Result<std::unique_ptr<SqlBackend>> OpenDatabase(const std::string& db);

// An existing database, only to be read (`calcs`, `explain`, `export`): a
// SQLite file is opened read-only, a server connection is opened as
// OpenDatabase opens it; nothing is created in it.  A failure with the
// reason.
Result<std::unique_ptr<SqlBackend>> OpenToRead(const std::string& db);

// Another connection to a database that OpenDatabase opened, for reading
// only (a SQLite file is opened read-only; a server connection reads in
// read-only transactions where it is asked to); a failure with the reason.
Result<std::unique_ptr<SqlBackend>> OpenReader(const std::string& db);

// What CreateDatabase does with a database that already holds a company.
enum class Existing {
  Refuse,   // leave it as it is and give nothing back
  Replace,  // a SQLite file is removed, a server's host tables are dropped
};

// The database to create a company in (`init`, `demo`): a new SQLite file,
// or a server database without the host's tables.  *exists tells whether a
// refusal was because the company exists (the file, or any host table).
// Replacing a server's company leaves the connection inside the
// transaction that dropped the tables: the new company is built in it and
// commits with it, so that a failure (an object that depends on a table,
// which the reason then names) leaves the company as it was.
Result<std::unique_ptr<SqlBackend>> CreateDatabase(const std::string& db, Existing existing,
                                                   bool* exists);

}  // namespace srfsn::host
