#include "app/analysis.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>

#include "app/cli.h"
#include "app/curve.h"
#include "app/generation.h"

extern char** environ;

namespace dorka::app {

namespace {

// Under a memory limit a chart is drawn by a child process forked for it (see drawApart),
// which a process with threads of its own (the window's: Qt paints on them) cannot fork
// soundly: the child holds the forking thread alone, and Qt there hands its drawing to threads
// that are not in it, and waits for them. Such a process runs `dorka curve` instead, a program
// of its own that ends however its drawing ends.
bool drawnByProgram(const std::string& path) {
  rlimit limit{};
  if (!curve::chartFormatFor(path) || ::getrlimit(RLIMIT_AS, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return false;
  }
  std::error_code error;
  const std::filesystem::directory_iterator threads("/proc/self/task", error);
  return !error && std::distance(threads, std::filesystem::directory_iterator()) > 1;
}

// What a descriptor of memory holds from its start.
std::string contentOf(int fd) {
  std::string text;
  char block[4096];
  if (::lseek(fd, 0, SEEK_SET) != 0) return text;
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  return text;
}

// `dorka curve FILE -o PATH [--compare PREVIOUS]` run by this program as a process of its own,
// its output and messages passed on; its exit status, as runCurve's.
int runCurveProgram(const CurveOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args{"dorka", "curve"};
  args.insert(args.end(), options.files.begin(), options.files.end());
  args.insert(args.end(), {"-o", options.output});
  if (!options.compare.empty()) args.insert(args.end(), {"--compare", options.compare});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int said[2] = {::memfd_create("dorka-curve-out", MFD_CLOEXEC),
                       ::memfd_create("dorka-curve-err", MFD_CLOEXEC)};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, said[0], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, said[1], STDERR_FILENO);
  pid_t child = -1;
  const int spawned = said[0] < 0 || said[1] < 0 ? errno
                                                 : ::posix_spawn(&child, "/proc/self/exe", &actions,
                                                                 nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  int status = curve_status::Output;
  if (spawned != 0) {
    err << kOutOfMemory << "\n";  // a process cannot be had: its memory is not there
    status = exit_status::OutOfMemory;
  } else {
    int waited = 0;
    pid_t reaped = -1;
    while ((reaped = ::waitpid(child, &waited, 0)) < 0 && errno == EINTR) {
    }
    out << contentOf(said[0]);
    err << contentOf(said[1]);
    status = reaped == child ? drawingEnded(waited, err) : curve_status::Output;
  }
  for (const int fd : said) {
    if (fd >= 0) ::close(fd);
  }
  return status;
}

// What stands at `path`: a new output is renamed into place, so another file than before.
std::optional<std::pair<dev_t, ino_t>> fileAt(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

std::vector<std::string> analysisPaths(const std::string& file) {
  std::vector<std::string> paths;
  for (const char* extension : {".xlsx", ".svg"}) {
    paths.push_back(std::filesystem::path(file).replace_extension(extension).string());
  }
  return paths;
}

AnalysisOutcome writeAnalysis(const std::string& file, const std::string& previous,
                              std::ostream& out, std::ostream& err) {
  AnalysisOutcome outcome;
  for (const std::string& path : analysisPaths(file)) {
    if (path == file) {
      // A file named NAME.xlsx or NAME.svg itself: its analysis would take its place.
      err << "dorka generate: " << file << ": el libro y el grafico se escriben al lado con "
          << "el mismo nombre y otra extension; de al archivo otra extension (.txt)\n";
      if (outcome.status == curve_status::Done) outcome.status = curve_status::Usage;
      continue;
    }
    CurveOptions options;
    options.files = {file};
    options.compare = previous;
    options.output = path;
    const auto before = fileAt(path);
    const int status =
        drawnByProgram(path) ? runCurveProgram(options, out, err) : runCurve(options, out, err);
    // Lines that `dorka curve` leaves out (status 1, said on `err`) leave the output written.
    const auto after = fileAt(path);
    if (after && after != before && status <= curve_status::BadInput) {
      outcome.written.push_back(path);
    } else if (outcome.status == curve_status::Done) {
      outcome.status = status == curve_status::Done ? curve_status::Output : status;
    }
    if (status > 128) break;  // interrupted: nothing more
  }
  return outcome;
}

}  // namespace dorka::app
