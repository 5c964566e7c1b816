// The host's database by the name the user gives it (`--db`, the window's
// database field): a SQLite file path, or a PostgreSQL server database as a
// postgresql:// or postgres:// URI.  Every command opens its database here.
//
// A server URI never carries the password: libpq takes it from PGPASSWORD,
// ~/.pgpass or a service file.  A URI with a password is refused, and no
// message ever shows one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/sql_backend.h"

namespace srfsn::host {

// True for a postgresql:// or postgres:// URI.
bool IsServerDatabase(std::string_view db);

// The name as messages show it: the URI without any password in it.
std::string ShownDatabase(std::string_view db);

// An existing database, for reading and writing; null with the reason in
// *why ("no existe la base de datos ...", "no se puede abrir ...").
std::unique_ptr<SqlBackend> OpenDatabase(const std::string& db, std::string* why);

// What CreateDatabase does with a database that already holds a company.
enum class Existing {
  Refuse,   // leave it as it is and give nothing back
  Replace,  // a SQLite file is removed, a server's host tables are dropped
};

// The database to create a company in (`init`, `demo`): a new SQLite file,
// or a server database without the host's tables.  *exists tells whether a
// refusal was because the company exists (the file, or any host table).
std::unique_ptr<SqlBackend> CreateDatabase(const std::string& db, Existing existing, bool* exists,
                                           std::string* why);

}  // namespace srfsn::host
