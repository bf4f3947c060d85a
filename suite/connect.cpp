#include <string>

#include "suite/database_url.h"
#include "suite/engine.h"
#include "suite/engine_factories.h"

namespace dorka::suite {

std::unique_ptr<Engine> connect(std::string_view url, OpenMode mode) {
  if (isPostgresUrl(url)) return openPostgres(std::string(url), mode);
  std::string_view path = url;
  if (path.substr(0, 7) == "sqlite:") path.remove_prefix(7);
  if (path.empty()) {
    throw DatabaseError("No se puede abrir la base de datos '" + std::string(url) + "':",
                        "no se indico el archivo");
  }
  return openSqlite(std::string(path), withoutConninfoPassword(url), mode);
}

}  // namespace dorka::suite
