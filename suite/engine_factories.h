#pragma once
// The two engines behind connect(): each opens its own kind of database.
#include <memory>
#include <string>

#include "suite/engine.h"

namespace dorka::suite {

// `path` is the file; `shown` is the database as messages name it.
std::unique_ptr<Engine> openSqlite(const std::string& path, const std::string& shown,
                                   OpenMode mode);
// `url` is a postgresql:// or postgres:// URL.
std::unique_ptr<Engine> openPostgres(const std::string& url, OpenMode mode);

}  // namespace dorka::suite
