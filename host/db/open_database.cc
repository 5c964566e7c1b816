// Opening the host's database: SQLite file or PostgreSQL URI.
#include "host/db/open_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "host/db/pg_backend.h"
#include "host/db/schema.h"
#include "host/db/sqlite_backend.h"

namespace srfsn::host {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The connection keys whose values libpq treats as secret (shown as "*"
// in its list of options: password, sslpassword, ...).
const std::vector<std::string>& SecretKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    PQconninfoOption* defaults = PQconndefaults();
    if (defaults == nullptr) return std::vector<std::string>{"password", "sslpassword"};
    for (const PQconninfoOption* o = defaults; o->keyword != nullptr; ++o) {
      if (o->dispchar != nullptr && std::strchr(o->dispchar, '*') != nullptr)
        list.emplace_back(o->keyword);
    }
    PQconninfoFree(defaults);
    return list;
  }();
  return keys;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI parameter's key as libpq reads it, %XX sequences decoded; nullopt
// when a sequence is malformed.
std::optional<std::string> DecodedKey(std::string_view key) {
  std::string decoded;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] != '%') {
      decoded += key[i];
      continue;
    }
    if (i + 2 >= key.size()) return std::nullopt;
    const int high = HexDigit(key[i + 1]);
    const int low = HexDigit(key[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// A parameter key whose value is not shown: a secret key of libpq, or a
// key that cannot be decoded (what it means cannot be told).
bool IsSecretKey(std::string_view key) {
  const std::optional<std::string> decoded = DecodedKey(key);
  if (!decoded) return true;
  const std::vector<std::string>& secrets = SecretKeys();
  return std::find(secrets.begin(), secrets.end(), *decoded) != secrets.end();
}

// A server URI cut as libpq cuts it: the user part is what comes before
// an '@' that precedes the first '/'; the parameters follow the first '?'
// after it.
struct UriParts {
  std::string_view scheme;  // "postgresql://"
  std::string_view user;    // the user name, without ":password"
  bool has_password = false;
  std::string_view address;  // hosts, ports and database name
  std::vector<std::string_view> params;
  bool has_query = false;
};

UriParts CutUri(std::string_view db) {
  UriParts parts;
  const std::size_t scheme_end = db.find("://") + 3;
  parts.scheme = db.substr(0, scheme_end);
  std::string_view rest = db.substr(scheme_end);
  const std::size_t at_or_slash = rest.find_first_of("@/");
  if (at_or_slash != std::string_view::npos && rest[at_or_slash] == '@') {
    const std::string_view user_part = rest.substr(0, at_or_slash);
    const std::size_t colon = user_part.find(':');
    parts.user = user_part.substr(0, colon);
    parts.has_password = colon != std::string_view::npos;
    rest.remove_prefix(at_or_slash + 1);
  }
  const std::size_t query = rest.find('?');
  parts.address = rest.substr(0, query);
  if (query == std::string_view::npos) return parts;
  parts.has_query = true;
  std::string_view params = rest.substr(query + 1);
  for (;;) {
    const std::size_t amp = params.find('&');
    parts.params.push_back(params.substr(0, amp));
    if (amp == std::string_view::npos) break;
    params.remove_prefix(amp + 1);
  }
  return parts;
}

// True when the URI carries a secret: a password in its user part, or a
// secret key among its parameters (any occurrence of it, a key repeated
// included).  *invalid tells that libpq cannot read the URI at all.
bool UriHasSecret(const std::string& uri, bool* invalid) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  // libpq's reason may quote the part it could not read, a secret included:
  // it is not passed on.
  PQfreemem(error);
  *invalid = options == nullptr;
  bool has = false;
  if (options != nullptr) {
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (o->dispchar != nullptr && std::strchr(o->dispchar, '*') != nullptr && o->val != nullptr &&
          *o->val != '\0')
        has = true;
    }
    PQconninfoFree(options);
  }
  const UriParts parts = CutUri(uri);
  if (parts.has_password) has = true;
  for (std::string_view param : parts.params) {
    const std::size_t equals = param.find('=');
    if (equals != std::string_view::npos && IsSecretKey(param.substr(0, equals))) has = true;
  }
  return has;
}

// A URI that libpq cannot read shows its parameters' keys only: a key it
// does not know ("PASSWORD", "pasword") may well be meant as the password.
std::string ShownInvalidUri(std::string_view db) {
  const UriParts parts = CutUri(db);
  std::string shown(parts.scheme);
  if (!parts.user.empty() || parts.has_password) (shown += parts.user) += '@';
  shown += parts.address;
  if (!parts.has_query) return shown;
  shown += '?';
  bool first = true;
  for (std::string_view param : parts.params) {
    if (!first) shown += '&';
    first = false;
    const std::size_t equals = param.find('=');
    shown += param.substr(0, equals);
    if (equals != std::string_view::npos) shown += "=...";
  }
  return shown;
}

Result<std::unique_ptr<SqlBackend>> ConnectServer(const std::string& db) {
  bool invalid = false;
  if (UriHasSecret(db, &invalid)) {
    return Failure{"la dirección de la base de datos " + ShownDatabase(db) +
                   " lleva una clave: la clave se toma de PGPASSWORD, ~/.pgpass o un archivo de "
                   "servicio, nunca de la dirección"};
  }
  if (invalid) {
    return Failure{"la dirección de la base de datos " + ShownInvalidUri(db) + " no es válida"};
  }
  auto backend = std::make_unique<PgBackend>(db);
  if (!backend->IsOpen()) {
    return Failure{"no se puede abrir la base de datos " + ShownDatabase(db) + ": " +
                   backend->LastError().message};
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

// The drop of the host's tables on a server, in one statement.  The
// server's refusal names the objects that depend on a table only in its
// detail; the detail is raised with the message, so that it reaches the
// user.
std::string DropHostTablesSql() {
  std::string sql = "DO $srfsn$ DECLARE detail text; BEGIN ";
  for (const SchemaTable& table : SchemaTables())
    (sql += "DROP TABLE IF EXISTS ") += std::string(table.name) += "; ";
  sql +=
      "EXCEPTION WHEN dependent_objects_still_exist THEN "
      "GET STACKED DIAGNOSTICS detail = PG_EXCEPTION_DETAIL; "
      "RAISE EXCEPTION '%: %', SQLERRM, replace(detail, E'\\n', '; ') "
      "USING ERRCODE = 'dependent_objects_still_exist'; END $srfsn$";
  return sql;
}

}  // namespace

bool IsServerDatabase(std::string_view db) {
  return StartsWith(db, "postgresql://") || StartsWith(db, "postgres://");
}

// "postgresql://user:secret@host/db?password=x&sslpassword=y" shows as
// "postgresql://user@host/db?password=...&sslpassword=...": whatever
// follows a ':' in the user part, and the value of every parameter whose
// key (percent-decoded) is secret to libpq, are left out.
std::string ShownDatabase(std::string_view db) {
  if (!IsServerDatabase(db)) return std::string(db);
  const UriParts parts = CutUri(db);
  std::string shown(parts.scheme);
  if (!parts.user.empty() || parts.has_password) (shown += parts.user) += '@';
  shown += parts.address;
  if (!parts.has_query) return shown;
  shown += '?';
  bool first = true;
  for (std::string_view param : parts.params) {
    if (!first) shown += '&';
    first = false;
    const std::size_t equals = param.find('=');
    if (equals != std::string_view::npos && IsSecretKey(param.substr(0, equals))) {
      shown += param.substr(0, equals + 1);
      shown += "...";
    } else {
      shown += param;
    }
  }
  return shown;
}

namespace {

// An existing database: a server by its URI, or a SQLite file opened in
// `mode`.
Result<std::unique_ptr<SqlBackend>> OpenExisting(const std::string& db, SqliteBackend::Mode mode) {
  if (IsServerDatabase(db)) return ConnectServer(db);
  if (!std::filesystem::exists(db)) {
    return Failure{"no existe la base de datos " + db};
  }
  auto backend = std::make_unique<SqliteBackend>(db, mode);
  if (!backend->IsOpen()) {
    return Failure{"no se puede abrir la base de datos " + db + ": " +
                   backend->LastError().message};
  }
  return backend;
}

}  // namespace

Result<std::unique_ptr<SqlBackend>> OpenDatabase(const std::string& db) {
  return OpenExisting(db, SqliteBackend::Mode::ReadWrite);
}

Result<std::unique_ptr<SqlBackend>> OpenToRead(const std::string& db) {
  return OpenExisting(db, SqliteBackend::Mode::ReadOnly);
}

Result<std::unique_ptr<SqlBackend>> OpenReader(const std::string& db) {
  if (IsServerDatabase(db)) return ConnectServer(db);
  auto backend = std::make_unique<SqliteBackend>(db, SqliteBackend::Mode::ReadOnly);
  if (!backend->IsOpen()) {
    return Failure{"no se puede abrir la base de datos " + db + ": " +
                   backend->LastError().message};
  }
  // A reader walks each employee's history once: its pages are seldom asked
  // again, so a small page cache per reading connection does as well as the
  // default 2 MB and keeps the run's memory from growing with its threads.
  // The system's file cache still holds what was read.
  (void)backend->Exec("PRAGMA cache_size = -256");
  return backend;
}

Result<std::unique_ptr<SqlBackend>> CreateDatabase(const std::string& db, Existing existing,
                                                   bool* exists) {
  *exists = false;
  if (IsServerDatabase(db)) {
    Result<std::unique_ptr<SqlBackend>> connected = ConnectServer(db);
    if (!connected) return connected;
    std::unique_ptr<SqlBackend> backend = std::move(*connected);
    if (!HoldsHostTables(*backend)) return backend;
    if (existing == Existing::Refuse) {
      *exists = true;
      return Failure{"la base de datos " + ShownDatabase(db) + " ya tiene las tablas del sistema"};
    }
    // The drop and the new company go in one transaction (the caller
    // commits it): an object of the payroll application that depends on a
    // table (a view) stops the drop, and then nothing has changed.
    if (!backend->Begin()) {
      return Failure{"no se pudo iniciar la transacción en " + ShownDatabase(db) + ": " +
                     backend->LastError().message};
    }
    if (!backend->Exec(DropHostTablesSql())) {
      std::string why = "no se pudieron borrar las tablas del sistema de " + ShownDatabase(db) +
                        ": " + backend->LastError().message + "; no se cambió nada";
      backend->Rollback();
      return Failure{std::move(why)};
    }
    return backend;
  }
  if (std::filesystem::exists(db)) {
    if (existing == Existing::Refuse) {
      *exists = true;
      return Failure{"ya existe " + db};
    }
    std::error_code error;
    if (!std::filesystem::remove(db, error)) {
      return Failure{"no se pudo borrar " + db + ": " + error.message()};
    }
  }
  auto backend = std::make_unique<SqliteBackend>(db, SqliteBackend::Mode::Create);
  if (!backend->IsOpen()) {
    return Failure{"no se puede abrir la base de datos " + db + ": " +
                   backend->LastError().message};
  }
  return backend;
}

}  // namespace srfsn::host
