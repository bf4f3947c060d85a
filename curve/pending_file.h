#pragma once
// An output that appears whole or not at all: written under a temporary name in the target's
// own folder and renamed over the target only once it is complete. The temporary file is
// created new (O_EXCL, O_NOFOLLOW), so no link placed there by someone else is followed, and it
// is removed unless committed.
#include <string>

namespace dorka::curve {

class PendingFile {
 public:
  // Creates the temporary file beside `target`; check `ok()` and `error()`.
  explicit PendingFile(std::string target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

  // A name by which a library that opens files by name reaches the temporary file itself
  // (the descriptor's entry in /proc), whatever happens to the folder meanwhile.
  std::string writerPath() const;

  // Flushes the written bytes to the disk and renames them over the target. False, with
  // error() set, when that fails; the target is then untouched.
  bool commit();

 private:
  void fail(const std::string& what);

  std::string target_;
  std::string temporary_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace dorka::curve
