/*
 * Creates a hidden temporary file beside the target, lets a writer fill it by path, and puts it in
 * the target's place on commit(). While fd_ is valid the temporary file belongs to the object and
 * the destructor deletes it. commit() gives it up only after the rename succeeds.
 */
#include "curve/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "suite/reasons.h"

namespace dorka::curve {

namespace {

constexpr int kAttempts = 100;

std::string randomSuffix(std::mt19937_64& random) {
  return fmt::format("{:012x}", random() & 0xFFFFFFFFFFFFull);
}

}  // namespace

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
  const std::filesystem::path path(target_);
  if (path.filename().empty()) {
    error_ = "falta el nombre del archivo";
    return;
  }
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::filesystem::path name =
        path.parent_path() /
        fmt::format(".{}.{}.tmp", path.filename().string(), randomSuffix(random));
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = name.string();
      return;
    }
    // Only a name already taken leads to another try; errno must still hold the last failure after
    // the loop.
    if (errno != EEXIST) break;
  }
  error_ = suite::systemReason(errno);
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

std::string PendingFile::writerPath() const {
  return fmt::format("/proc/self/fd/{}", fd_);
}

void PendingFile::fail(const std::string& what) {
  // Reads errno, so it must come straight after the failed call.
  error_ = fmt::format("{}: {}", what, suite::systemReason(errno));
}

bool PendingFile::commit() {
  if (fd_ < 0) return false;
  struct stat written {};
  if (::fstat(fd_, &written) != 0) {
    fail("no se puede examinar el archivo temporal");
    return false;
  }
  if (written.st_size == 0) {
    error_ = "no se escribio nada";
    return false;
  }
  // Done before the rename, so that a crash cannot leave the target's name on bytes not yet on the
  // disk.
  if (::fsync(fd_) != 0) {
    fail("no se puede guardar en el disco");
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail("no se puede poner en su lugar");
    return false;
  }
  ::close(fd_);
  // Keeps the destructor from unlinking; ok() and a second commit() return false from here on.
  fd_ = -1;
  return true;
}

}  // namespace dorka::curve
