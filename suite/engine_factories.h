#pragma once
// The two engines behind connect(): each opens its own kind of database.
#include <memory>
#include <string>

#include "suite/engine.h"

typedef struct pg_conn PGconn;  // libpq's, as libpq-fe.h declares it

namespace dorka::suite {

// `path` is the file; `shown` is the database as messages name it.
std::unique_ptr<Engine> openSqlite(const std::string& path, const std::string& shown,
                                   OpenMode mode);
// `url` is a postgresql:// or postgres:// URL.
std::unique_ptr<Engine> openPostgres(const std::string& url, OpenMode mode);

// Why the PostgreSQL connection `failed` could not be made: the part that failed (its stage),
// named with the value at fault (the server, the port, the user, the database) and what to do;
// `general` and `engineText` as DatabaseError takes them.
DatabaseError pgConnectionFailure(const std::string& general, PGconn* failed,
                                  const std::string& engineText);
// Where the password of the session `connected` (opened from `url`) came from.
std::string pgCredentialSource(const std::string& url, PGconn* connected);

}  // namespace dorka::suite
