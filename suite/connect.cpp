/*
 * Opens the engine that a URL or path selects, and words in Spanish why a PostgreSQL connection
 * failed or where its password came from. connect() hands PostgreSQL URLs to openPostgres, refuses
 * other schemes and takes what remains as an SQLite path. pgConnectionFailure and
 * pgCredentialSource question a PGconn, so both must run before it is finished; credentialSourceOf
 * has only the URL and the environment to go by. Options pass through maps in which a password is
 * reduced to a marker, so its value cannot reach the texts built from them.
 */
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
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

// The options a libpq connection ended with (the URL's, the service file's, the environment's
// and the defaults), by keyword. `password` is kept only as whether there was one.
std::map<std::string, std::string> connectionOptions(PGconn* connection) {
  std::map<std::string, std::string> options;
  // libpq allocates this array and ends it with an entry whose keyword is null. It returns null
  // when it cannot build the array; the loop then does nothing and the map stays empty. Keywords
  // and values are copied into the map because the array is freed on return.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> info(PQconninfo(connection),
                                                                    PQconninfoFree);
  for (const PQconninfoOption* option = info.get(); option && option->keyword; ++option) {
    if (option->val == nullptr) continue;
    const std::string_view keyword = option->keyword;
    options[std::string(keyword)] = keyword == "password" ? (*option->val ? "*" : "") : option->val;
  }
  return options;
}

// The match is case-sensitive and finds the words anywhere in the message, so they must be spelled
// just as libpq or the server writes them.
bool says(std::string_view message, std::string_view words) {
  return message.find(words) != std::string_view::npos;
}

}  // namespace

// Sorts a failed connection into a stage and a reason by testing libpq's state and message from
// top to bottom; the first test that matches wins. Narrow tests therefore stand before broad ones,
// and a new case must go above the broader one that would swallow it. `general` and `engineText`
// pass into the error as given; only the reason and the stage are worked out here.
DatabaseError pgConnectionFailure(const std::string& general, PGconn* failed,
                                  const std::string& engineText) {
  auto options = connectionOptions(failed);
  const std::string message = PQerrorMessage(failed);
  std::string host = !options["host"].empty() ? options["host"] : options["hostaddr"];
  if (host.empty()) host = "/var/run/postgresql";  // libpq's own socket folder
  const std::string port = options["port"].empty() ? "5432" : options["port"];
  // This reference stays valid although the next line may insert "dbname": std::map does not move
  // its elements on insertion. With no database name the user's name is shown, which is also
  // libpq's default.
  const std::string& user = options["user"];
  const std::string database = options["dbname"].empty() ? user : options["dbname"];
  const auto failure = [&](ConnectionStage stage, std::string reason) {
    DatabaseError error(general, std::move(reason), engineText);
    error.atStage(stage);
    return error;
  };
  // libpq's words are its English ones (the program never sets a message locale); the
  // server's own may be in its language, and the password questions libpq answers itself.
  if (says(message, "could not translate host name")) {
    return failure(ConnectionStage::NameResolution,
                   fmt::format("no se encuentra el servidor '{}' (resolucion de nombres): revise "
                               "el nombre del servidor en la URL o en el servicio",
                               host));
  }
  // This comes from the connection's state, not from its message, so it holds whatever language
  // the server writes in. It means that the server asked for a password and none was available.
  if (PQconnectionNeedsPassword(failed)) {
    return failure(ConnectionStage::Authentication,
                   fmt::format("el servidor pide una clave para el usuario '{}' y no se dio "
                               "ninguna (autenticacion): guardela en ~/.pgpass, en PGPASSWORD o "
                               "en el archivo de servicios",
                               user));
  }
  // The second half catches methods whose message does not say "password", but only when a
  // password was really sent. Without that condition a peer or ident refusal would be reported as
  // a wrong password.
  if (says(message, "password authentication failed") ||
      (PQconnectionUsedPassword(failed) && says(message, "authentication failed"))) {
    return failure(ConnectionStage::Authentication,
                   fmt::format("el servidor rechazo la clave del usuario '{}' (autenticacion): "
                               "revise el usuario y la clave (de la URL, PGPASSWORD, ~/.pgpass "
                               "o el archivo de servicios)",
                               user));
  }
  if (says(message, "role \"") && says(message, "does not exist")) {
    return failure(ConnectionStage::Authentication,
                   fmt::format("el usuario '{}' no existe en el servidor '{}' (autenticacion): "
                               "revise el usuario de la URL",
                               user, host));
  }
  // "authentication failed" gets here only when no password was used, for example "Peer
  // authentication failed for user"; the advice is then about the server's access rules, not about
  // a password.
  if (says(message, "no pg_hba.conf entry") || says(message, "authentication failed")) {
    return failure(ConnectionStage::Authentication,
                   fmt::format("el servidor '{}' no admite al usuario '{}' en la base '{}' desde "
                               "esta maquina (autenticacion): el administrador del servidor debe "
                               "permitirlo (pg_hba.conf)",
                               host, user, database));
  }
  if (says(message, "database \"") && says(message, "does not exist")) {
    return failure(ConnectionStage::Database,
                   fmt::format("la base de datos '{}' no existe en el servidor '{}' (base de "
                               "datos): revise el nombre de la base en la URL",
                               database, host));
  }
  if (says(message, "permission denied for database") || says(message, "CONNECT privilege")) {
    return failure(ConnectionStage::Database,
                   fmt::format("el usuario '{}' no tiene permiso para entrar en la base '{}' "
                               "(base de datos): pida al administrador del servidor el permiso "
                               "CONNECT",
                               user, database));
  }
  // "No such file or directory" belongs here because a missing Unix socket file is how a local
  // server that is not running shows itself.
  if (says(message, "Connection refused") || says(message, "No such file or directory") ||
      says(message, "timeout expired") || says(message, "timed out") ||
      says(message, "No route to host") || says(message, "Network is unreachable") ||
      says(message, "could not connect to server")) {
    return failure(ConnectionStage::Connection,
                   fmt::format("nadie responde en el servidor '{}', puerto {} (conexion): revise "
                               "que el servidor este en marcha y que el servidor y el puerto de "
                               "la URL sean los correctos",
                               host, port));
  }
  // No test matched, so the advice names each part of the URL, and Connection serves as the
  // general stage.
  return failure(ConnectionStage::Connection,
                 "revise que el servidor este en marcha y que el servidor, el puerto, el usuario, "
                 "la clave y la base de datos de la URL sean los correctos");
}

namespace {

// The options written in the URL itself, by keyword ("password" only as whether there is one).
std::map<std::string, std::string> urlOptions(std::string_view url) {
  std::map<std::string, std::string> options;
  char* parseError = nullptr;
  // PQconninfoParse fills in only what the string itself says, not defaults, environment or
  // service file; that is what tells a password in the URL from one found elsewhere. A malformed
  // URL gives null and an allocated error text, which is freed unread, and the map comes back
  // empty.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> given(
      PQconninfoParse(std::string(url).c_str(), &parseError), PQconninfoFree);
  PQfreemem(parseError);
  for (const PQconninfoOption* option = given.get(); option && option->keyword; ++option) {
    // An option written with an empty value counts as not written, so a URL with "password=" is
    // not reported as the source of a password.
    if (option->val == nullptr || *option->val == '\0') continue;
    const std::string_view keyword = option->keyword;
    options[std::string(keyword)] = keyword == "password" ? "*" : option->val;
  }
  return options;
}

// An unset variable and an empty one both read as "", so callers need only one test.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The service a URL names (service=...), else PGSERVICE: libpq keeps no record of it.
std::string serviceOf(std::map<std::string, std::string>& given) {
  // `given` is not const because operator[] adds an empty entry for an option that is absent.
  return given["service"].empty() ? environment("PGSERVICE") : given["service"];
}

std::string ofService(const std::string& service) {
  return service.empty() ? std::string()
                         : fmt::format(" (servicio '{}' de pg_service.conf)", service);
}

constexpr const char* kPasswordInUrl =
    "la URL (la clave no se muestra; mejor guardela en ~/.pgpass)";

}  // namespace

// Tells, once connected, which source gave the password, by elimination: not used at all, then the
// URL, then the service file or PGPASSWORD, and last the password file. The used-password test
// comes first because a password may be configured and yet never asked for by the server.
std::string pgCredentialSource(const std::string& url, PGconn* connected) {
  auto options = connectionOptions(connected);
  auto given = urlOptions(url);
  const std::string service = serviceOf(given);
  if (!PQconnectionUsedPassword(connected)) {
    return "ninguna: el servidor no pidio clave" + ofService(service);
  }
  if (!given["password"].empty()) return kPasswordInUrl;
  // libpq takes the service file's password before PGPASSWORD, and ~/.pgpass only when
  // neither gave one (such a password is not among the connection's options).
  if (!options["password"].empty()) {
    // The URL has already been ruled out, so with PGPASSWORD empty the named service is the only
    // source left.
    if (!service.empty() && environment("PGPASSWORD").empty()) {
      return "el archivo de servicios" + ofService(service);
    }
    return "la variable PGPASSWORD" + ofService(service);
  }
  const std::string& passfile = options["passfile"];
  return fmt::format("el archivo de claves {}", passfile.empty() ? "~/.pgpass" : passfile) +
         ofService(service);
}

// The same question answered without a connection. It cannot see whether the service file holds a
// password or the password file has a matching line, so the last text offers both as
// possibilities.
std::string credentialSourceOf(std::string_view url) {
  if (!isPostgresUrl(url)) return "ninguna: la base es un archivo local";
  auto given = urlOptions(url);
  if (!given["password"].empty()) return kPasswordInUrl;
  const std::string service = serviceOf(given);
  if (!environment("PGPASSWORD").empty()) return "la variable PGPASSWORD" + ofService(service);
  std::string passfile = given["passfile"];
  // The password file is looked for in the URL, then in PGPASSFILE, then under HOME: with
  // HOME=/home/ana the text names /home/ana/.pgpass.
  if (passfile.empty()) passfile = environment("PGPASSFILE");
  if (passfile.empty()) {
    const std::string home = environment("HOME");
    passfile = home.empty() ? "~/.pgpass" : home + "/.pgpass";
  }
  return fmt::format(
      "el archivo de claves {}, si tiene una linea para este servidor, o el "
      "archivo de servicios{}",
      passfile, ofService(service));
}

std::unique_ptr<Engine> connect(std::string_view url, OpenMode mode) {
  if (isPostgresUrl(url)) return openPostgres(std::string(url), mode);
  // This test stands before the "sqlite:" prefix is removed, so a mistyped or unsupported scheme
  // raises an error instead of being taken for a file name.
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
    // The URL can be shown whole here: it is either empty or just "sqlite:".
    throw DatabaseError("No se puede abrir la base de datos '" + std::string(url) + "':",
                        "no se indico el archivo");
  }
  // The engine gets the real path to open and a second, masked text to show, since a keyword/value
  // connection string given by mistake also ends up here.
  return openSqlite(std::string(path), withoutConninfoPassword(url), mode);
}

std::string engineVersions() {
  // Both calls report the libraries loaded at run time, not the headers compiled against.
  const int pq = PQlibVersion();  // 150005 is 15.5
  return fmt::format("SQLite {}, libpq {}.{}", sqlite3_libversion(), pq / 10000, pq % 10000);
}

}  // namespace dorka::suite
