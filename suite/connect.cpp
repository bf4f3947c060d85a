#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>

#include <fmt/format.h>

#include "suite/database_url.h"
#include "suite/engine.h"
#include "suite/engine_factories.h"

namespace dorka::suite {

namespace {

// The scheme of "scheme://...", empty when the text has none (a path, "sqlite:PATH").
std::string_view schemeOf(std::string_view url) {
  const std::size_t end = url.find("://");
  if (end == std::string_view::npos || end == 0) return {};
  const std::string_view scheme = url.substr(0, end);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme.front())) return {};
  for (char c : scheme) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return scheme;
}

}  // namespace

std::unique_ptr<Engine> connect(std::string_view url, OpenMode mode) {
  if (isPostgresUrl(url)) return openPostgres(std::string(url), mode);
  if (const std::string_view scheme = schemeOf(url); !scheme.empty()) {
    // Only the scheme is shown: where such a URL keeps a password is not known.
    throw DatabaseError("No se puede abrir la base de datos '" + std::string(scheme) + "://...':",
                        "no se conoce el esquema '" + std::string(scheme) +
                            "'; use sqlite:RUTA, la ruta de un archivo SQLite, o "
                            "postgresql://usuario@servidor:puerto/base (tambien postgres://)");
  }
  std::string_view path = url;
  if (path.substr(0, 7) == "sqlite:") path.remove_prefix(7);
  if (path.empty()) {
    throw DatabaseError("No se puede abrir la base de datos '" + std::string(url) + "':",
                        "no se indico el archivo");
  }
  return openSqlite(std::string(path), withoutConninfoPassword(url), mode);
}

std::string engineVersions() {
  const int pq = PQlibVersion();  // 150005 is 15.5
  return fmt::format("SQLite {}, libpq {}.{}", sqlite3_libversion(), pq / 10000, pq % 10000);
}

}  // namespace dorka::suite
