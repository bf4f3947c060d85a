/*
 * Runs a PostgreSQL server by calling a shell script in child processes, each time naming the same
 * scratch folder. The constructor starts it and keeps the host and port found in the first line
 * the script prints; every URL is built from these two. A script that fails makes the call throw
 * with its error output, except in the destructor, which ignores the outcome. The log is read anew
 * from the folder at each call.
 */
#include "tests/support/private_cluster.h"

#include <stdexcept>

namespace dorka::testing {

namespace {

namespace fs = std::filesystem;

// The source tree's script (not found through __FILE__, which a compiler cache may make
// relative to another folder).
fs::path clusterScript() {
  return fs::path(DORKA_SOURCE_DIR) / "scripts" / "pg-cluster.sh";
}

// The value of `key=` in a URL's query.
std::string queryValue(const std::string& url, const std::string& key) {
  const std::size_t at = url.find(key + "=");
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + url);
  const std::size_t start = at + key.size() + 1;
  // For the last value of the query find gives npos, and substr cuts the huge count down to the
  // end of the text.
  return url.substr(start, url.find('&', start) - start);
}

}  // namespace

PrivateCluster::PrivateCluster(const std::string& password) : password_(password) {
  Child start({"/bin/bash", clusterScript().string(), "start", folder_.path().string(),
               "--password", password, "--log-statements"});
  const Finished started = start.wait();
  if (started.status != 0) {
    throw std::runtime_error("the private cluster did not start: " + started.err);
  }
  const std::string url = started.out.substr(0, started.out.find('\n'));
  host_ = queryValue(url, "host");
  port_ = queryValue(url, "port");
}

// The body runs before folder_ is destroyed, so the script still finds the folder when it is told
// to stop the server.
PrivateCluster::~PrivateCluster() {
  Child stop({"/bin/bash", clusterScript().string(), "stop", folder_.path().string()});
  stop.wait();
}

void PrivateCluster::stop(const std::string& mode) {
  Child stop(
      {"/bin/bash", clusterScript().string(), "stop", folder_.path().string(), "--mode", mode});
  const Finished stopped = stop.wait();
  if (stopped.status != 0)
    throw std::runtime_error("the private cluster did not stop: " + stopped.err);
}

void PrivateCluster::restart() {
  // host_ and port_ are not read again, so they hold only if the script reuses them.
  Child start({"/bin/bash", clusterScript().string(), "restart", folder_.path().string()});
  const Finished started = start.wait();
  if (started.status != 0) {
    throw std::runtime_error("the private cluster did not start again: " + started.err);
  }
}

std::string PrivateCluster::url(const std::string& user, const std::string& password,
                                const std::string& database) const {
  // An empty password drops its colon too: ana alone gives ana@, with password x it gives ana:x@.
  return "postgresql://" + user + (password.empty() ? "" : ":" + password) + "@/" + database +
         "?host=" + host_ + "&port=" + port_;
}

std::string PrivateCluster::adminUrl(const std::string& database) const {
  return url("postgres", password_, database);
}

std::string PrivateCluster::log() const {
  return readBytes(folder_ / "server.log");
}

std::vector<std::string> PrivateCluster::logLines(const std::string& user,
                                                  const std::string& database) const {
  const std::string text = log();
  // The delimiters make both names match whole: "] ana@test " is found neither for juana@test nor
  // for ana@test2.
  const std::string mark = "] " + user + "@" + database + " ";
  std::vector<std::string> lines;
  std::size_t start = 0;
  bool inSession = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // A statement of several lines goes on in lines that start with a tab.
    if (!line.empty() && line[0] == '\t') {
      // lines.back() exists here, since inSession turns true only when a line is pushed.
      if (inSession) lines.back() += "\n" + line;
    } else {
      inSession = line.find(mark) != std::string::npos;
      if (inSession) lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace dorka::testing
