// Opening the host's database: SQLite file or PostgreSQL URI.
#include "host/open_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/pg_backend.h"
#include "host/schema.h"
#include "host/sqlite_backend.h"

namespace srfsn::host {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// True when the URI names a password (in its user part or as a parameter);
// false with *invalid set when libpq cannot read the URI at all.
bool UriHasPassword(const std::string& uri, bool* invalid) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  // libpq's reason may quote the part it could not read, password included:
  // it is not passed on.
  PQfreemem(error);
  *invalid = options == nullptr;
  if (options == nullptr) return false;
  bool has = false;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0') {
      has = true;
    }
  }
  PQconninfoFree(options);
  return has;
}

std::unique_ptr<SqlBackend> ConnectServer(const std::string& db, std::string* why) {
  bool invalid = false;
  if (UriHasPassword(db, &invalid)) {
    *why = "la dirección de la base de datos " + ShownDatabase(db) +
           " lleva una clave: la clave se toma de PGPASSWORD, ~/.pgpass o un archivo de "
           "servicio, nunca de la dirección";
    return nullptr;
  }
  if (invalid) {
    *why = "la dirección de la base de datos " + ShownDatabase(db) + " no es válida";
    return nullptr;
  }
  auto backend = std::make_unique<PgBackend>(db);
  if (!backend->IsOpen()) {
    *why = "no se puede abrir la base de datos " + ShownDatabase(db) + ": " +
           backend->LastError().message;
    return nullptr;
  }
  return backend;
}

// True when any of the host's tables is there.
bool HoldsHostTables(SqlBackend& db) {
  for (const SchemaTable& table : SchemaTables()) {
    if (db.Prepare(std::string("SELECT * FROM ") + std::string(table.name) + " LIMIT 0") !=
        nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsServerDatabase(std::string_view db) {
  return StartsWith(db, "postgresql://") || StartsWith(db, "postgres://");
}

// "postgresql://user:secret@host/db?password=x" shows as
// "postgresql://user@host/db?password=...": whatever follows a ':' in the
// user part, and the value of a password parameter, are left out.
std::string ShownDatabase(std::string_view db) {
  if (!IsServerDatabase(db)) return std::string(db);
  const std::size_t scheme_end = db.find("://") + 3;
  std::string shown(db.substr(0, scheme_end));
  std::string_view rest = db.substr(scheme_end);
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  const std::size_t at = rest.substr(0, authority_end).rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user_part = rest.substr(0, at);
    shown += user_part.substr(0, user_part.find(':'));
    rest.remove_prefix(at);
  }
  const std::size_t query = rest.find('?');
  if (query == std::string_view::npos) return shown += rest;
  shown += rest.substr(0, query + 1);
  std::string_view params = rest.substr(query + 1);
  bool first = true;
  while (!params.empty() || first) {
    const std::size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    if (!first) shown += '&';
    first = false;
    if (param.substr(0, 9) == "password=") {
      shown += "password=...";
    } else {
      shown += param;
    }
    if (amp == std::string_view::npos) break;
    params.remove_prefix(amp + 1);
  }
  return shown;
}

std::unique_ptr<SqlBackend> OpenDatabase(const std::string& db, std::string* why) {
  if (IsServerDatabase(db)) return ConnectServer(db, why);
  if (!std::filesystem::exists(db)) {
    *why = "no existe la base de datos " + db;
    return nullptr;
  }
  auto backend = std::make_unique<SqliteBackend>(db, SqliteBackend::Mode::ReadWrite);
  if (!backend->IsOpen()) {
    *why = "no se puede abrir la base de datos " + db + ": " + backend->LastError().message;
    return nullptr;
  }
  return backend;
}

std::unique_ptr<SqlBackend> CreateDatabase(const std::string& db, Existing existing, bool* exists,
                                           std::string* why) {
  *exists = false;
  if (IsServerDatabase(db)) {
    auto backend = ConnectServer(db, why);
    if (backend == nullptr) return nullptr;
    if (!HoldsHostTables(*backend)) return backend;
    if (existing == Existing::Refuse) {
      *exists = true;
      *why = "la base de datos " + ShownDatabase(db) + " ya tiene las tablas del sistema";
      return nullptr;
    }
    for (const SchemaTable& table : SchemaTables()) {
      if (!backend->Exec(std::string("DROP TABLE IF EXISTS ") + std::string(table.name))) {
        *why = "no se pudo borrar la tabla " + std::string(table.name) + " de " +
               ShownDatabase(db) + ": " + backend->LastError().message;
        return nullptr;
      }
    }
    return backend;
  }
  if (std::filesystem::exists(db)) {
    if (existing == Existing::Refuse) {
      *exists = true;
      *why = "ya existe " + db;
      return nullptr;
    }
    std::error_code error;
    if (!std::filesystem::remove(db, error)) {
      *why = "no se pudo borrar " + db + ": " + error.message();
      return nullptr;
    }
  }
  auto backend = std::make_unique<SqliteBackend>(db, SqliteBackend::Mode::Create);
  if (!backend->IsOpen()) {
    *why = "no se puede abrir la base de datos " + db + ": " + backend->LastError().message;
    return nullptr;
  }
  return backend;
}

}  // namespace srfsn::host
