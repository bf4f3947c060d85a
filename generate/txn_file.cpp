#include "generate/txn_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include "generate/text.h"
#include "generate/windows1252.h"
#include "suite/interruption.h"
#include "suite/reasons.h"

namespace dorka {

namespace {

constexpr char kUnrepresentable = '?';
constexpr std::size_t kLineBytes = kTxnLength + 2;  // the record, then CR LF

char windows1252Byte(const text::Character& character) {
  if (!character.valid) return kUnrepresentable;
  const char32_t c = character.codePoint;
  if (c < 0x20 || c == 0x7F) return ' ';  // no value may break the line
  const std::optional<unsigned char> byte = windows1252::byteOf(c);
  return byte ? static_cast<char>(*byte) : kUnrepresentable;
}

std::string systemText(int error) {
  return suite::systemReason(error);
}

FileOutcome failure(std::string reason, std::int32_t linesLost = 0) {
  return FileOutcome{false, std::move(reason), linesLost};
}

// The system's reason, after what failed when the caller's own words do not say it.
FileOutcome systemFailure(const char* what, int error) {
  if (what == nullptr) return failure(systemText(error));
  return failure(std::string(what) + ": " + systemText(error));
}

// The lock another writer holds refuses ours with EWOULDBLOCK.
FileOutcome heldElsewhereFailure() {
  return failure(systemText(EWOULDBLOCK));
}

// The folder part of a path, with its slash ("" for a bare name).
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool heldElsewhere(int error) {
  return error == EWOULDBLOCK || error == EAGAIN;
}

// A file-size limit (RLIMIT_FSIZE) raises SIGXFSZ at the write that crosses it, and the
// default action ends the process with nothing reported and a partial line in the file. A FIFO
// whose reader has gone raises SIGPIPE, which ends the process just as silently. Ignored, the
// writes fail with EFBIG and EPIPE instead, and are reported. A handler the host program
// installed is left alone: once it returns, the write fails the same way.
void ignoreSilentEnds() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int number : {SIGXFSZ, SIGPIPE}) {
      struct sigaction current {};
      if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
          (current.sa_flags & SA_SIGINFO) == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(number, &ignore, nullptr);
      }
    }
  });
}

// A write to a pipe of at most PIPE_BUF bytes is never split, so a reader sees whole lines.
constexpr std::size_t kFifoWrite = (PIPE_BUF / kLineBytes) * kLineBytes;
static_assert(kFifoWrite > 0);

// How long a write that cannot go on waits before it looks for SIGINT or SIGTERM again.
constexpr int kWaitMilliseconds = 100;

const char* const kNobodyReads =
    "nadie lee la FIFO: inicie primero el programa que la lee, o escriba en un archivo";
constexpr int kOpenAttempts = 100;

// The path names the file open on the descriptor (it was not removed or replaced).
bool pathNamesFile(const std::string& path, int fd) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Takes the exclusive lock without waiting; on failure the descriptor is closed.
FileOutcome lockOrClose(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
  const int error = errno;
  ::close(fd);
  if (heldElsewhere(error)) return heldElsewhereFailure();
  return systemFailure("no se pudo bloquear el archivo", error);
}

}  // namespace

namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// `utf8` in Windows-1252 at `out`, which has room for utf8.size() bytes (a character is never
// more bytes there than in UTF-8); returns the end of what it wrote.
char* encodeInto(std::string_view utf8, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  for (std::size_t position = 0; position < size;) {
    // Printable ASCII is its own Windows-1252 byte, and most of any text.
    const std::size_t printable = text::printableAsciiPrefix(utf8.substr(position));
    std::memcpy(out, in + position, printable);
    out += printable;
    position += printable;
    if (position == size) break;
    const unsigned char byte = in[position];
    // U+0080 to U+00FF, the accented letters of Spanish among them: no table needed. From
    // U+00A0 the byte is the code point; the C1 controls before it have no byte.
    if ((byte == 0xC2 || byte == 0xC3) && position + 1 < size && isContinuation(in[position + 1])) {
      const unsigned codePoint = ((byte & 0x1Fu) << 6) | (in[position + 1] & 0x3Fu);
      *out++ = codePoint >= 0xA0 ? static_cast<char>(codePoint) : kUnrepresentable;
      position += 2;
      continue;
    }
    const text::Character character = text::characterAt(utf8, position);
    *out++ = windows1252Byte(character);
    position += character.bytes;
  }
  return out;
}

}  // namespace

void appendEncoded(std::string_view utf8, std::string& line) {
  const std::size_t start = line.size();
  line.resize(start + utf8.size());
  char* end = encodeInto(utf8, line.data() + start);
  line.resize(static_cast<std::size_t>(end - line.data()));
}

std::string encodeLine(std::string_view utf8Record) {
  std::string line;
  line.reserve(utf8Record.size() + 2);
  appendEncoded(utf8Record, line);
  line += "\r\n";
  return line;
}

TxnFile::~TxnFile() {
  close();
}

void TxnFile::setName(std::string_view name) {
  owner_.check();
  name_ = text::terminated(name, 61);
}

FileOutcome TxnFile::close() {
  owner_.check();
  if (replacing_) {
    discardReplacement();
    return {};
  }
  if (fd_ < 0) return {};
  FileOutcome flushed = flush();
  // Lines that only the system's cache holds are not yet safe: a disk that refuses them says so
  // here, not after the run has reported them written.
  if (flushed && regular_ && ::fsync(fd_) != 0) {
    flushed = systemFailure("no se pudo guardar en el disco", errno);
  }
  const int fd = fd_;
  fd_ = -1;
  regular_ = false;
  // Closing releases the lock. Linux frees the descriptor even when close reports EINTR, so
  // it is never retried.
  if (::close(fd) != 0 && flushed) return systemFailure("no se pudo cerrar el archivo", errno);
  return flushed;
}

namespace {

// For writing. Write only: a FIFO opened for reading too would have this process as its reader,
// and with nobody else draining it every write would wait for ever. O_NONBLOCK makes a FIFO
// without a reader fail at once (ENXIO), and lets a write that cannot go on wait where SIGINT
// and SIGTERM are seen. Lines always at the end.
constexpr int kWriteFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;

std::string folderToWrite(const std::string& path) {
  const std::string folder = folderOf(path);
  return folder.empty() ? "." : folder;
}

}  // namespace

namespace {

// A file whose last line has not ended (a run killed in the middle of a write left part of a
// line): a line added now would be glued to that piece. Found on a descriptor of its own (the
// writing one is write only); a file that may not be read cannot be looked at, and passes.
FileOutcome lastLineEnded(const std::string& path, int writing, off_t size) {
  if (size <= 0) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat read {
  }, written{};
  std::string tail(static_cast<std::size_t>(std::min<off_t>(size, kLineBytes)), '\0');
  const bool same = ::fstat(fd, &read) == 0 && ::fstat(writing, &written) == 0 &&
                    read.st_dev == written.st_dev && read.st_ino == written.st_ino;
  const ssize_t got =
      same ? ::pread(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) : -1;
  ::close(fd);
  if (got != static_cast<ssize_t>(tail.size()) || tail.back() == '\n') return {};
  const auto newline = tail.rfind('\n');
  const std::size_t piece = newline != std::string::npos             ? tail.size() - newline - 1
                            : size <= static_cast<off_t>(kLineBytes) ? tail.size()
                                                                     : kLineBytes;
  if (piece < kLineBytes) {
    return failure(fmt::format(
        "la ultima linea esta incompleta ({} de los {} bytes de una linea: una ejecucion se "
        "corto mientras escribia), y una linea nueva quedaria pegada a ella; quite ese pedazo "
        "con  truncate -s {} {}  o genere con --replace",
        piece, kLineBytes, size - static_cast<off_t>(piece), path));
  }
  return failure(
      "la ultima linea no termina en fin de linea y es mas larga que una linea de este archivo, "
      "y una linea nueva quedaria pegada a ella: revise el archivo o genere con --replace");
}

// The reason open() gives for what it could not open.
FileOutcome openFailure(const std::string& path, int error) {
  if (error == ENXIO) return failure(kNobodyReads);
  if (error == ELOOP) {
    if (std::string refused = refusedOutput(path); !refused.empty()) return failure(refused);
  }
  return systemFailure(nullptr, error);
}

}  // namespace

std::optional<std::string> preparationProblem(const std::string& path, bool replacing) {
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  if (exists && S_ISFIFO(info.st_mode)) return std::nullopt;
  if (exists && S_ISLNK(info.st_mode)) return refusedOutput(path);
  // replace() makes the new file beside the old one.
  const bool madeBeside = replacing && (!exists || S_ISREG(info.st_mode));
  if (madeBeside && ::access(folderToWrite(path).c_str(), W_OK | X_OK) != 0) {
    return systemText(errno);
  }
  const int fd = ::open(path.c_str(), kWriteFlags | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    if (madeBeside && (error == ENOENT || error == EACCES)) return std::nullopt;
    return openFailure(path, error).reason;
  }
  if (FileOutcome locked = lockOrClose(fd); !locked) return locked.reason;
  if (!replacing && S_ISREG(info.st_mode)) {
    if (FileOutcome ended = lastLineEnded(path, fd, info.st_size); !ended) {
      ::close(fd);
      return ended.reason;
    }
  }
  ::close(fd);
  return std::nullopt;
}

FileOutcome TxnFile::open() {
  owner_.check();
  close();
  discarded_ = false;
  removedLeftovers_.clear();
  // Between the open and the lock another writer may remove the file and create a new one; a
  // lock on the removed file would keep no one out, and the lines written under it would be
  // lost. So once locked, the path must still name the locked file; if it names another, that
  // one is opened and locked in turn.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int fd = ::open(name_.c_str(), kWriteFlags | O_NOFOLLOW);
    if (fd < 0) return openFailure(name_, errno);
    if (FileOutcome locked = lockOrClose(fd); !locked) return locked;
    if (pathNamesFile(name_, fd)) {
      struct stat info {};
      const bool known = ::fstat(fd, &info) == 0;
      fifo_ = known && S_ISFIFO(info.st_mode);
      regular_ = known && S_ISREG(info.st_mode);
      startSize_ = regular_ ? info.st_size : -1;
      if (regular_) {
        if (FileOutcome ended = lastLineEnded(name_, fd, info.st_size); !ended) {
          ::close(fd);
          return ended;
        }
        removedLeftovers_ = removeLeftovers(name_);
      }
      fd_ = fd;
      return {};
    }
    ::close(fd);
  }
  return heldElsewhereFailure();  // the path keeps changing under another writer's hands
}

void TxnFile::releasePrevious() {
  if (previousFd_ >= 0) ::close(previousFd_);
  previousFd_ = -1;
}

void TxnFile::discardReplacement() {
  replacement_.discard();
  replacing_ = false;
  discarded_ = true;
  pending_.clear();
  pendingLines_ = 0;
  fd_ = -1;
  releasePrevious();
}

FileOutcome TxnFile::replace() {
  owner_.check();
  close();
  discarded_ = false;
  removedLeftovers_.clear();
  struct stat named {};
  previousExisted_ = ::lstat(name_.c_str(), &named) == 0;
  if (!previousExisted_ && errno != ENOENT) return systemFailure(nullptr, errno);
  if (previousExisted_ && S_ISLNK(named.st_mode)) return failure(refusedOutput(name_));
  if (previousExisted_ && !S_ISREG(named.st_mode)) {
    return open();  // a device, a FIFO (or a folder, which open() refuses) stays in place
  }
  // The previous file is locked, so no other writer is adding to it, and stays locked until
  // the new one takes its place. O_NOFOLLOW: a link planted since the lstat is not followed.
  // An unreadable file cannot be tested for the lock; the rename decides. As in open(), the
  // path must still name the file once it is locked: another writer's new file may have taken
  // its place meanwhile, and that one is locked in turn.
  for (int attempt = 0; previousExisted_ && previousFd_ < 0; ++attempt) {
    if (attempt == kOpenAttempts) return heldElsewhereFailure();
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) return failure(refusedOutput(name_));
    if (fd < 0 && errno == ENOENT) {
      previousExisted_ = false;  // removed meanwhile: the path is free
      break;
    }
    if (fd < 0 && errno != EACCES) return systemFailure(nullptr, errno);
    if (fd < 0) break;
    if (FileOutcome locked = lockOrClose(fd); !locked) return locked;
    if (pathNamesFile(name_, fd)) {
      previousFd_ = fd;
    } else {
      ::close(fd);
    }
  }
  if (!replacement_.begin(name_)) {
    releasePrevious();
    return failure(replacement_.error());
  }
  removedLeftovers_ = replacement_.removedLeftovers();
  fd_ = replacement_.fd();
  fifo_ = false;
  regular_ = true;
  startSize_ = 0;
  replacing_ = true;
  return {};
}

FileOutcome TxnFile::commit() {
  owner_.check();
  if (!replacing_) return {};
  if (FileOutcome flushed = flush(); !flushed) {
    discardReplacement();
    return flushed;
  }
  if (!replacement_.commit()) {
    FileOutcome failed = failure(replacement_.error());
    discardReplacement();
    return failed;
  }
  fd_ = replacement_.release();
  replacing_ = false;
  releasePrevious();
  return {};
}

TxnFile::Abandoned TxnFile::abandon() {
  owner_.check();
  if (replacing_ || discarded_) {
    discardReplacement();
    return previousExisted_ ? Abandoned::AsItWas : Abandoned::NoneMade;
  }
  if (fd_ < 0) return Abandoned::Changed;
  pending_.clear();
  pendingLines_ = 0;
  Abandoned left = Abandoned::Changed;
  struct stat now {};
  if (regular_ && startSize_ >= 0 && ::fstat(fd_, &now) == 0) {
    // Still under this run's lock, so nothing but this run's own lines follow startSize_.
    if (now.st_size == startSize_ || ::ftruncate(fd_, startSize_) == 0) left = Abandoned::AsItWas;
  }
  ::close(fd_);
  fd_ = -1;
  return left;
}

void encodeRecord(const Txn& record, std::string& lines) {
  record.owner.check();
  // Room for the record's UTF-8 bytes at once, then each column encoded in place.
  const std::size_t start = lines.size();
  std::size_t bytes = 0;
  for (const TxnColumn& column : txnLayout()) bytes += (record.*column.member).text().size();
  lines.resize(start + bytes + 2);
  char* out = lines.data() + start;
  for (const TxnColumn& column : txnLayout()) {
    const FixedText& value = record.*column.member;
    if (value.isPrintableAscii()) {
      std::memcpy(out, value.text().data(), value.text().size());
      out += value.text().size();
    } else {
      out = encodeInto(value.text(), out);
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  lines.resize(static_cast<std::size_t>(out - lines.data()));
}

FileOutcome TxnFile::append(const Txn& record) {
  owner_.check();
  if (fd_ < 0) return failure("el archivo no esta abierto", 1);
  const std::size_t start = pending_.size();
  encodeRecord(record, pending_);
  return gathered(start);
}

FileOutcome TxnFile::appendEncoded(std::string_view line) {
  owner_.check();
  if (fd_ < 0) return failure("el archivo no esta abierto", 1);
  const std::size_t start = pending_.size();
  pending_.append(line);
  return gathered(start);
}

FileOutcome TxnFile::gathered(std::size_t start) {
  if (pending_.size() - start != kLineBytes) {
    pending_.resize(start);
    return failure("el registro no tiene " + std::to_string(kTxnLength) + " caracteres", 1);
  }
  ++pendingLines_;
  if (pendingLines_ >= kGatheredLines) return flush();
  return {};
}

FileOutcome TxnFile::flush() {
  owner_.check();
  if (pendingLines_ == 0) return {};
  const std::size_t lines = pendingLines_;
  pendingLines_ = 0;
  if (fd_ < 0) {
    pending_.clear();
    return failure("el archivo no esta abierto", static_cast<std::int32_t>(lines));
  }
  ignoreSilentEnds();
  std::size_t written = 0;
  while (written < pending_.size()) {
    std::size_t size = pending_.size() - written;
    if (fifo_) size = std::min(size, kFifoWrite);
    const ssize_t result = ::write(fd_, pending_.data() + written, size);
    if (result > 0) {
      written += static_cast<std::size_t>(result);
      continue;
    }
    const bool wouldWait =
        result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    if (wouldWait && interruption::signal() == 0) {
      if (errno != EINTR) {
        pollfd ready{fd_, POLLOUT, 0};
        ::poll(&ready, 1, kWaitMilliseconds);
      }
      continue;
    }
    if (wouldWait) errno = EINTR;                // SIGINT or SIGTERM ends the wait
    const int error = result < 0 ? errno : EIO;  // a write of 0 bytes would never finish
    pending_.clear();
    // The whole lines that reached the file stay; a part of the next one is taken back. The
    // lock keeps other writers out, so the file ends with what this write added.
    const std::size_t partial = written % kLineBytes;
    FileOutcome outcome = systemFailure(nullptr, error);
    outcome.linesLost = static_cast<std::int32_t>(lines - written / kLineBytes);
    if (partial > 0) {
      struct stat now {};
      if (::fstat(fd_, &now) != 0 ||
          ::ftruncate(fd_, now.st_size - static_cast<off_t>(partial)) != 0) {
        outcome.reason += "; queda una linea incompleta (" + systemText(errno) + ")";
      }
    }
    return outcome;
  }
  pending_.clear();
  return {};
}

TxnFile& threadTxnFile() {
  thread_local TxnFile file;
  return file;
}

}  // namespace dorka
