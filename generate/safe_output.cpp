#include "generate/safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "suite/reasons.h"

namespace dorka {

namespace {

constexpr int kAttempts = 100;

// The folder part of a path, with its slash ("" for a bare name).
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folderToOpen(const std::string& path) {
  const std::string folder = folderOf(path);
  return folder.empty() ? "." : folder;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path still names the file open on the descriptor.
bool pathNames(const std::string& path, int fd) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(open, named);
}

// The process's umask, read where reading it changes nothing (umask() sets it, for every
// thread at once).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The file system cannot rename without replacing (FUSE, NFS, CIFS), or link.
bool unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// Renames `from` to `to`, which must not exist; 0 or the errno. Where the file system cannot
// say "only if free" in the rename itself, a hard link says it (link fails on an existing
// name), and where it has no hard links, the name is taken first with O_EXCL and the rename
// then replaces our own empty file.
int renameToFreeName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!unsupported(errno)) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EMLINK && !unsupported(errno)) return errno;
  const int held = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held < 0) return errno;
  struct stat reserved {};
  const bool known = ::fstat(held, &reserved) == 0;
  ::close(held);
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  struct stat now {};
  if (known && ::lstat(to.c_str(), &now) == 0 && sameFile(now, reserved)) ::unlink(to.c_str());
  return error;
}

bool onlyDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string SafeOutput::temporaryPrefix(std::string_view fileName) {
  return fmt::format(".{}.nuevo-", fileName);
}

std::string refusedOutput(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) {
    return "es un enlace simbolico; no se sigue: escriba la ruta del archivo mismo";
  }
  if (S_ISREG(info.st_mode)) return {};
  const char* what = S_ISDIR(info.st_mode)    ? "es una carpeta"
                     : S_ISFIFO(info.st_mode) ? "es una FIFO"
                     : S_ISSOCK(info.st_mode) ? "es un socket"
                                              : "es un dispositivo";
  return fmt::format("no es un archivo regular ({}); no se reemplaza", what);
}

std::vector<std::string> removeLeftovers(const std::string& target) {
  std::vector<std::string> removed;
  const std::string folder = folderOf(target);
  const std::string prefix =
      SafeOutput::temporaryPrefix(std::string_view(target).substr(folder.size()));
  DIR* listing = ::opendir(folderToOpen(target).c_str());
  if (listing == nullptr) return removed;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name.starts_with(prefix) && onlyDigits(name.substr(prefix.size()))) {
      candidates.push_back(folder + std::string(name));
    }
  }
  ::closedir(listing);
  for (const std::string& path : candidates) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A run that is writing it holds its lock; the path must still name the file locked here.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && pathNames(path, fd) && ::unlink(path.c_str()) == 0) {
      removed.push_back(path);
    }
    ::close(fd);
  }
  return removed;
}

std::string leftoverRemovedNote(const std::string& path) {
  return fmt::format("se borro {}, que dejo a medias una ejecucion anterior interrumpida", path);
}

SafeOutput::SafeOutput(const std::string& target) {
  begin(target);
}

SafeOutput::~SafeOutput() {
  discard();
}

bool SafeOutput::fail(std::string reason) {
  error_ = std::move(reason);
  return false;
}

bool SafeOutput::failSystem(const char* what, int error) {
  if (what == nullptr) return fail(suite::systemReason(error));
  return fail(fmt::format("{}: {}", what, suite::systemReason(error)));
}

bool SafeOutput::begin(const std::string& target) {
  discard();
  target_ = target;
  error_.clear();
  removed_.clear();
  const std::string folder = folderOf(target_);
  const std::string name = target_.substr(folder.size());
  if (name.empty()) return fail("falta el nombre del archivo");
  if (std::string refused = refusedOutput(target_); !refused.empty()) return fail(refused);
  existed_ = ::lstat(target_.c_str(), &previous_) == 0;
  if (!existed_ && errno != ENOENT) return failSystem(nullptr, errno);
  // In a sticky folder (a shared /tmp) only the entry's owner, the folder's owner or root may
  // rename over an entry: another user's file there is found now, before anything is made.
  if (existed_ && previous_.st_uid != ::geteuid() && ::geteuid() != 0) {
    struct stat parent {};
    if (::stat(folderToOpen(target_).c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0 &&
        parent.st_uid != ::geteuid()) {
      return failSystem(nullptr, EPERM);
    }
  }
  removed_ = removeLeftovers(target_);
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  const std::string prefix = folder + temporaryPrefix(name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = prefix + std::to_string(random() % 1000000000000ull);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return failSystem(nullptr, errno);
    // Locked at once, so the next output on this path knows it is in use. Between the open and
    // the lock that one may take it for a leftover and remove it: then it is made again.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !pathNames(candidate, fd)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    temporary_ = candidate;
    return true;
  }
  return fail("no hay un nombre libre junto al archivo para el archivo nuevo");
}

std::string SafeOutput::writerPath() const {
  return fmt::format("/proc/self/fd/{}", fd_);
}

bool SafeOutput::write(std::string_view bytes) {
  if (fd_ < 0) return fail(error_.empty() ? "el archivo no esta abierto" : error_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return failSystem(nullptr, written < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool SafeOutput::commit() {
  if (fd_ < 0) return fail(error_.empty() ? "el archivo no esta abierto" : error_);
  if (committed_) return true;
  auto failed = [&](const char* what, int error) {
    failSystem(what, error);
    const std::string reason = error_;
    discard();
    error_ = reason;
    return false;
  };
  if (existed_) {
    // The group first: a change of group may clear the set-group-ID bit that fchmod then sets.
    // Only root may give the file away to its previous owner; others keep the group if they
    // belong to it.
    const uid_t owner = ::geteuid() == 0 ? previous_.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd_, owner, previous_.st_gid) != 0 && errno != EPERM) {
      return failed("no se pudo dar al archivo nuevo el grupo del anterior", errno);
    }
    if (::fchmod(fd_, previous_.st_mode & 07777) != 0) {
      return failed("no se pudieron dar al archivo nuevo los permisos del anterior", errno);
    }
  } else if (::fchmod(fd_, 0666 & ~currentUmask()) != 0) {
    return failed("no se pudieron dar los permisos al archivo nuevo", errno);
  }
  if (::fsync(fd_) != 0) return failed("no se pudo guardar en el disco", errno);
  // A path that was free must still be: a file someone made there meanwhile is theirs.
  const int renamed = existed_ ? (::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                               : renameToFreeName(temporary_, target_);
  if (renamed != 0) return failed(nullptr, renamed);
  committed_ = true;
  // The rename itself reaches the disk with the folder.
  const int folder = ::open(folderToOpen(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void SafeOutput::discard() {
  if (fd_ < 0) return;
  if (!committed_) ::unlink(temporary_.c_str());
  ::close(fd_);
  fd_ = -1;
  committed_ = false;
  temporary_.clear();
}

int SafeOutput::release() {
  if (!committed_) return -1;
  const int fd = fd_;
  fd_ = -1;
  committed_ = false;
  temporary_.clear();
  return fd;
}

}  // namespace dorka
