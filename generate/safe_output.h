#pragma once
// The one way any command writes a file. The bytes go first into a new file beside the path
// (the same folder, so the rename never crosses file systems), made with O_EXCL | O_NOFOLLOW
// and mode 0600 under a name no one else uses, and locked (flock) while it is in use. commit()
// gives it the mode of the file it replaces (permission bits, and the group where the user may
// set it) or, where there was none, what the umask leaves of 0666, as cp does; flushes it to
// the disk; and renames it over the path, where a path that was free must still be free. A
// symbolic link, or anything but a regular file, at the path is refused: never followed, never
// replaced. New files that runs killed before their rename left beside the path are removed
// when the next output on that path begins.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace dorka {

class SafeOutput {
 public:
  SafeOutput() = default;
  // begin(target) at once: check ok() and error().
  explicit SafeOutput(const std::string& target);
  ~SafeOutput();
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;

  // Makes the new file for `target`; the target is untouched. False with error() set when it
  // cannot be made, or when the target is refused. Leftovers removed first are in
  // removedLeftovers().
  bool begin(const std::string& target);
  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  // The new file, open for reading and writing (no O_APPEND), while ok().
  int fd() const { return fd_; }
  // A name by which a library that opens files by name reaches the new file itself (the
  // descriptor's entry in /proc), whatever happens to the folder meanwhile.
  std::string writerPath() const;
  // The new file's own name, for a library that must open it by a name of that folder (SQLite
  // makes its journal beside the database).
  const std::string& temporaryPath() const { return temporary_; }
  // A regular file stood at the target when begin() looked.
  bool targetExisted() const { return existed_; }
  const std::vector<std::string>& removedLeftovers() const { return removed_; }

  // Every byte at the file's current offset, interrupted writes resumed; false with error() set.
  bool write(std::string_view bytes);
  // Mode, disk, rename, as above. False with error() set and the new file removed; the target
  // is then as it was. On success the descriptor stays open, now the target's; release() or the
  // destructor closes it.
  bool commit();
  // Removes the new file (unless committed) and closes it.
  void discard();
  // The descriptor, given to the caller, who closes it; the object is left empty. Only after
  // commit().
  int release();

  // The pattern of the new files' names: "." NAME ".nuevo-" digits.
  static std::string temporaryPrefix(std::string_view fileName);

 private:
  bool fail(std::string reason);
  bool failSystem(const char* what, int error);

  std::string target_;
  std::string temporary_;
  std::string error_;
  std::vector<std::string> removed_;
  int fd_ = -1;
  bool committed_ = false;
  bool existed_ = false;
  struct stat previous_ {};
};

// Why nothing may be written at `path`, or empty: a symbolic link ("es un enlace simbolico; no
// se sigue"), anything else that is no regular file. A missing path is no reason.
std::string refusedOutput(const std::string& path);

// Removes the leftovers of this user's killed runs beside `target` (the name pattern, owned by
// this user, a regular file no run holds locked); their paths.
std::vector<std::string> removeLeftovers(const std::string& target);
// What a front end tells the user of one removed leftover.
std::string leftoverRemovedNote(const std::string& path);

}  // namespace dorka
