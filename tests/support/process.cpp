/*
 * Runs programs as child processes for tests and collects their exit status and output, and keeps
 * locks in helper processes. A child is forked with its streams on files in a temporary folder of
 * its own; those files are read once it has ended, and the result is kept so that later calls
 * return it without waiting again. Lock holders are forked copies of the test process that report
 * over one pipe and wait on another until they are let go. Destructors end whatever still runs and
 * then remove the folders.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace dorka::testing {

namespace {

namespace fs = std::filesystem;

// Serves as both the user id and the group id of a child that drops its rights.
constexpr uid_t kNobody = 65534;

fs::path temporaryFolder(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the final name over the X's in place and makes the folder for its owner alone,
  // so other users stay out until the permissions are widened.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder from " + pattern);
  }
  return pattern;
}

// A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL (9) gives 137.
int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// The environment of the child: ours, with the options' changes.
std::vector<std::string> childEnvironment(const ChildOptions& options) {
  std::vector<std::string> entries;
  // Names are compared whole, up to the first equals sign, so changing PATH leaves PATH_EXTRA
  // alone. Inherited entries that the options set are left out too, or the child would get the
  // name twice.
  auto replaced = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    for (const auto& [key, value] : options.environment) {
      if (key == name) return true;
    }
    for (const std::string& key : options.unsetEnvironment) {
      if (key == name) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(*e)) entries.emplace_back(*e);
  }
  for (const auto& [key, value] : options.environment) entries.push_back(key + "=" + value);
  return entries;
}

// The pointers lead into the strings' own storage, so texts must outlive the result and stay
// unchanged. The closing null marks the end for execve.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// A child that runs `hold` and then waits until the parent closes the release pipe. The parent
// returns once the child has reported that it holds what it should.
pid_t forkHolder(int& release, const std::function<bool()>& hold) {
  int ready[2], wait[2];
  if (::pipe(ready) != 0 || ::pipe(wait) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(ready[0]);
    ::close(wait[1]);
    // Nothing in the child undoes what hold() took, so it lasts until the process exits.
    const char answer = hold() ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
    char ignored;
    while (::read(wait[0], &ignored, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(wait[0]);
  char answer = 'n';
  // The parent has closed its own writing end, so a child that dies without answering shows as end
  // of file here instead of blocking the read.
  const bool told = ::read(ready[0], &answer, 1) == 1;
  ::close(ready[0]);
  release = wait[1];
  if (!told || answer != 'y') {
    ::close(release);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("the lock holder could not take its lock");
  }
  return pid;
}

// The pipe has to be closed before the wait: the holder exits only at end of file, so the other
// order would wait forever.
void letGo(pid_t pid, int release) {
  if (pid <= 0) return;
  ::close(release);
  ::waitpid(pid, nullptr, 0);
}

fs::path buildFolder() {
  const char* dir = std::getenv("DORKA_BINARY_DIR");
  return dir ? dir : ".";
}

// The executable and the drawing libraries of this build, copied into a folder that every user
// may enter: a checkout in a private folder (a home, a mktemp -d) is out of an unprivileged
// child's reach. Made once per test process, removed at its end.
class EveryonesCopy {
 public:
  EveryonesCopy() : folder_(temporaryFolder("dorka-everyone-")) {
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    // Set explicitly on each folder, because the temporary one starts closed to others and the
    // umask may narrow those created inside it.
    fs::permissions(folder_, open);
    // As in the build: the program in app/, and in lib/ beside it the libraries it loads to
    // draw, with their versioned names (libdorka.so -> .so.0 -> .so.0.1.0; links copied as
    // links, so each name finds its file in the copy as in the build).
    fs::create_directory(folder_ / "app");
    fs::permissions(folder_ / "app", open);
    fs::copy_file(dorkaExecutable(), folder_ / "app" / "dorka");
    if (fs::is_directory(buildFolder() / "lib")) {
      fs::create_directory(folder_ / "lib");
      fs::permissions(folder_ / "lib", open);
      for (const auto& entry : fs::directory_iterator(buildFolder() / "lib")) {
        fs::copy(entry.path(), folder_ / "lib" / entry.path().filename(),
                 fs::copy_options::copy_symlinks);
      }
    }
  }
  ~EveryonesCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  EveryonesCopy(const EveryonesCopy&) = delete;
  EveryonesCopy& operator=(const EveryonesCopy&) = delete;
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
};

// Only root can switch to another user, so in a test run by anyone else the option has no effect
// and the child keeps the test's user.
bool dropsRights(const ChildOptions& options) {
  return options.unprivileged && ::getuid() == 0;
}

}  // namespace

uid_t unprivilegedUser() {
  return kNobody;
}

fs::path dorkaExecutable() {
  return buildFolder() / "app" / "dorka";
}

// Empty when the variable is unset or blank, or names something this user may not execute.
std::optional<fs::path> plainDorkaExecutable() {
  const char* path = std::getenv("DORKA_PLAIN_DORKA");
  if (path == nullptr || *path == '\0' || ::access(path, X_OK) != 0) return std::nullopt;
  return fs::path(path);
}

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
    : folder_(temporaryFolder("dorka-child-")) {
  // Strings and pointer arrays are built before the fork, because allocating memory in the child
  // is not async-signal-safe.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = childEnvironment(options);
  std::vector<char*> argp = pointers(args), envp = pointers(env);
  const fs::path outPath = options.standardOutput.value_or(folder_ / "out");
  // Opened before the fork with the test's own rights, so a child that drops its rights can still
  // write here. O_CLOEXEC closes these descriptors at execve, while the copies made by dup2 stay
  // open as the standard streams.
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open((folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) throw std::runtime_error("cannot open the child's streams");
  const bool dropRights = dropsRights(options);

  const char* workingDirectory =
      options.workingDirectory ? options.workingDirectory->c_str() : nullptr;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::setpgid(0, 0);  // signals sent to the child reach it alone
    if (options.fileSizeLimit) {
      const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                         static_cast<rlim_t>(*options.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{static_cast<rlim_t>(*options.addressSpaceLimit),
                         static_cast<rlim_t>(*options.addressSpaceLimit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // Comes before the rights are dropped, so the folder is entered with the test's rights. Exit
    // status 126 means that the preparation failed, 127 that execve did.
    if (workingDirectory != nullptr && ::chdir(workingDirectory) != 0) ::_exit(126);
    if (dropRights) {
      // The order matters: setgroups and setgid need the rights that setuid gives up. Without
      // setgroups the child would keep root's supplementary groups.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(126);
      }
    }
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(in);
}

Child::~Child() {
  // A child nobody waited for is killed and reaped first, so it no longer writes to the folder
  // removed below.
  if (!finished_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void Child::signal(int number) const {
  if (::kill(pid_, number) != 0) ADD_FAILURE() << "kill " << number << ": " << std::strerror(errno);
}

bool Child::running() {
  if (finished_) return false;
  int raw = 0;
  const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
  if (done == 0) return true;
  // waitpid has reaped the child, so its status must be kept now. If standard output was sent to a
  // file of the caller's, folder_ has no "out" and the text is empty.
  finished_ = Finished{statusOf(raw), readBytes(folder_ / "out"), readBytes(folder_ / "err")};
  return false;
}

Finished Child::wait(std::chrono::milliseconds limit) {
  if (!finished_) {
    // running() fills finished_ when it sees the end, so only a child that outlasts the limit is
    // left to the branch below.
    if (!waitUntil([&] { return !running(); }, limit)) {
      ADD_FAILURE() << "the child did not end in " << limit.count() << " ms; killed";
      ::kill(pid_, SIGKILL);
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      finished_ = Finished{statusOf(raw), readBytes(folder_ / "out"), readBytes(folder_ / "err")};
    }
  }
  return *finished_;
}

Finished runDorka(const std::vector<std::string>& args, const ChildOptions& options) {
  std::vector<std::string> argv{dorkaExecutable().string()};
  ChildOptions childOptions = options;
  if (dropsRights(options)) {
    // The build's own run path points into the checkout: the copies' libraries come first.
    static const EveryonesCopy copy;
    argv.front() = (copy.folder() / "app" / "dorka").string();
    childOptions.environment.emplace_back("LD_LIBRARY_PATH", copy.folder().string());
  }
  argv.insert(argv.end(), args.begin(), args.end());
  Child child(argv, childOptions);
  return child.wait();
}

FileLockHolder::FileLockHolder(const fs::path& file) {
  const std::string path = file.string();
  pid_ = forkHolder(release_, [path] {
    const int fd = ::open(path.c_str(), O_RDWR);
    // LOCK_NB makes a lock already held elsewhere fail at once, which the constructor reports as
    // an exception. The descriptor stays open because closing it would release the lock.
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  });
}

FileLockHolder::~FileLockHolder() {
  letGo(pid_, release_);
}

SqliteLockHolder::SqliteLockHolder(const fs::path& database) {
  const std::string path = database.string();
  // The connection is opened inside the child, since SQLite connections must not be carried across
  // a fork. It is left open with its transaction, which holds the lock.
  pid_ = forkHolder(release_, [path] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      return false;
    }
    // EXCLUSIVE in a rollback-journal database keeps every reader out until it ends.
    return sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  });
}

SqliteLockHolder::~SqliteLockHolder() {
  letGo(pid_, release_);
}

Scratch::Scratch(bool open) : path_(temporaryFolder("dorka-faults-")) {
  // Lets a child running as another user create files here.
  if (open) fs::permissions(path_, fs::perms::all);
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// A file that is missing or cannot be opened reads as an empty string, not as an error.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace dorka::testing
