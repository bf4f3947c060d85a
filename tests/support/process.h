#pragma once
// Processes for the fault tests: dorka run as a child with its streams captured (under a file-size
// limit, as an unprivileged user, stopped and signalled mid-run), and children that hold a lock
// on a file or on a SQLite database until they are let go.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dorka::testing {

// The dorka executable of this build (DORKA_BINARY_DIR/app/dorka).
std::filesystem::path dorkaExecutable();

struct ChildOptions {
  std::vector<std::pair<std::string, std::string>> environment = {};  // added or replaced
  std::vector<std::string> unsetEnvironment = {};
  std::optional<long long> fileSizeLimit = {};  // RLIMIT_FSIZE in bytes
  // RLIMIT_AS in bytes; only for an executable built without sanitizers, which reserve far more.
  std::optional<long long> addressSpaceLimit = {};
  // Run as nobody (65534) when the tests run as root; runDorka then runs a copy of the build
  // from a folder everyone may enter, since the checkout may be private.
  bool unprivileged = false;
  std::optional<std::filesystem::path> standardOutput = {};    // instead of a captured file
  std::optional<std::filesystem::path> workingDirectory = {};  // the test's own otherwise
};

struct Finished {
  int status = -1;  // exit status, or 128 + signal when the child was killed by one
  std::string out, err;
};

// A child process with standard output and error going to files of a folder of its own.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // Waits for the end; a child still running after `limit` is killed, and the test fails.
  Finished wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool running();

 private:
  pid_t pid_ = -1;
  std::filesystem::path folder_;
  std::optional<Finished> finished_;
};

// The dorka executable built without sanitizers (run.sh sets DORKA_PLAIN_DORKA to the clang
// build's), for the tests that limit a run's memory; empty when it is not there.
std::optional<std::filesystem::path> plainDorkaExecutable();

// The uid that unprivileged children run as.
uid_t unprivilegedUser();

// `dorka ARGS...` to its end.
Finished runDorka(const std::vector<std::string>& args, const ChildOptions& options = {});

// Polls until `condition` holds; false when `limit` passes first.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Another process holding an exclusive flock on a file (opened for reading and writing) until
// the object goes.
class FileLockHolder {
 public:
  explicit FileLockHolder(const std::filesystem::path& file);
  ~FileLockHolder();
  FileLockHolder(const FileLockHolder&) = delete;
  FileLockHolder& operator=(const FileLockHolder&) = delete;

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// Another process inside BEGIN EXCLUSIVE on a SQLite database (no reader can read it) until the
// object goes.
class SqliteLockHolder {
 public:
  explicit SqliteLockHolder(const std::filesystem::path& database);
  ~SqliteLockHolder();
  SqliteLockHolder(const SqliteLockHolder&) = delete;
  SqliteLockHolder& operator=(const SqliteLockHolder&) = delete;

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// A folder of its own, removed with its content. `open`: everybody may enter and write it (for
// children run as nobody).
class Scratch {
 public:
  explicit Scratch(bool open = false);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace dorka::testing
