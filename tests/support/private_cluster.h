#pragma once
// A PostgreSQL cluster of a test's own (scripts/pg-cluster.sh), for what the shared test server
// cannot give: logins that need a password, a log of every statement the server receives, and a
// server that stops (and starts again) while a run reads from it.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace dorka::testing {

class PrivateCluster {
 public:
  // Starts the cluster; `password` is the superuser's (postgres). Throws when it cannot start.
  explicit PrivateCluster(const std::string& password);
  ~PrivateCluster();
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  // postgresql://USER[:PASSWORD]@/DATABASE?host=...&port=...
  std::string url(const std::string& user, const std::string& password,
                  const std::string& database) const;
  // The superuser's URL, password included.
  std::string adminUrl(const std::string& database = "postgres") const;
  // Stops the server as `pg_ctl -m MODE` does (immediate, fast, smart), and waits until it has.
  void stop(const std::string& mode);
  // Starts the stopped server again, on the same socket and port.
  void restart();
  // The lines of the server's log that came from sessions of `user` on `database`.
  std::vector<std::string> logLines(const std::string& user, const std::string& database) const;
  std::string log() const;

 private:
  Scratch folder_;
  std::string password_, host_, port_;
};

}  // namespace dorka::testing
