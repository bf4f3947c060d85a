#pragma once
// The file object that writes TXN records as lines: Windows-1252, one byte per character,
// 519 characters then CR LF. While open it holds an exclusive advisory lock (flock), so a
// second writer fails to open the same file. Appended lines are gathered and written a few
// dozen at a time (one system call per line would cost more than building the line); only
// whole lines ever stay in the file, and a write the system refuses fails the append or
// close that made it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/safe_output.h"
#include "generate/txn.h"
#include "suite/thread_owner.h"

namespace dorka {

// What an operation did; `reason` says why it failed, in our words (the system's reasons as
// suite::systemReason gives them).
struct FileOutcome {
  bool ok = true;
  std::string reason;
  // Lines given to append (the failing call's own included) that are not in the file.
  std::int32_t linesLost = 0;
  explicit operator bool() const { return ok; }
};

// A line as the file holds it: the record's characters in Windows-1252 (a character it cannot
// hold becomes '?', a control character a blank), then CR LF.
std::string encodeLine(std::string_view utf8Record);
// The same for part of a record, added to `line` (without CR LF).
void appendEncoded(std::string_view utf8, std::string& line);
// The record's line as the file holds it, added to `lines`.
void encodeRecord(const Txn& record, std::string& lines);

class TxnFile {
 public:
  TxnFile() = default;
  ~TxnFile();
  TxnFile(const TxnFile&) = delete;
  TxnFile& operator=(const TxnFile&) = delete;

  // The name becomes the text by the terminated-text rule of capacity 61 (first 60 characters).
  void setName(std::string_view name);
  const std::string& name() const { return name_; }

  // Writes the gathered lines, then closes; nothing happens when closed.
  FileOutcome close();
  // For writing (first closing this object's own file), other writers denied (exclusive flock,
  // non-blocking); a missing file is not created, a symbolic link at the path is refused (never
  // followed). Lines are always added at the end (O_APPEND). A FIFO nobody reads is refused at once
  // rather than waited on. A regular file whose last line has no end (a run killed in the middle of
  // a write) is refused, with the command that cuts the piece off: a line added to it would be
  // glued to the piece.
  FileOutcome open();
  // Opens a new, empty file that takes the path's place at commit(): until then the path keeps
  // what it held, byte for byte, and close() without commit() deletes the new file. The new
  // file is made by SafeOutput (beside the path, O_EXCL | O_NOFOLLOW, 0600 until commit(), then
  // the previous file's mode). A symbolic link at the path is refused. A previous file that
  // another program holds open is refused, and it stays locked until commit(). A device or a
  // FIFO at the path is opened as open() does and stays in place.
  FileOutcome replace();
  // The lines gathered so far are written to the new file of replace(), which then takes the
  // path's place; nothing to do otherwise. On a failure the new file is deleted and the path
  // keeps what it held.
  FileOutcome commit();
  // What abandon() left at the path.
  enum class Abandoned {
    AsItWas,   // the file that was there, byte for byte
    NoneMade,  // nothing, as before
    Changed    // a device or a FIFO was written to, or the file could not be cut back
  };
  // Closes leaving the path as it was before open() or replace(): the new file of replace() is
  // deleted; lines added by open() (the headers) are cut off again.
  Abandoned abandon();
  // Leftovers of killed runs that replace() or open() removed beside the path.
  const std::vector<std::string>& removedLeftovers() const { return removedLeftovers_; }
  // One new line for the end of the file, gathered with the lines before it; when enough are
  // gathered they are written. On a failure the lines that reached the file whole stay, the
  // rest are dropped (counted in linesLost), and nothing of a partial line remains.
  FileOutcome append(const Txn& record);
  // The same for a line that encodeRecord() made (on any thread).
  FileOutcome appendEncoded(std::string_view line);
  // Writes the gathered lines now, with the same outcome as a failing append.
  FileOutcome flush();
  std::size_t pendingLines() const { return pendingLines_; }

  // Lines gathered before they are written.
  static constexpr std::size_t kGatheredLines = 64;
  bool isOpen() const { return fd_ >= 0; }

 private:
  std::string name_;
  int fd_ = -1;
  std::string pending_;  // whole encoded lines not yet written; keeps its storage
  std::size_t pendingLines_ = 0;
  bool fifo_ = false;       // writes of whole lines no larger than PIPE_BUF, so never split
  bool regular_ = false;    // a regular file: flushed to the disk at close
  SafeOutput replacement_;  // the new file of replace() until commit(); it owns fd_ until then
  bool replacing_ = false;
  bool discarded_ = false;  // the new file of replace() was deleted, never committed
  int previousFd_ = -1;     // the previous file, locked until commit()
  bool previousExisted_ = false;
  off_t startSize_ = -1;  // the size open() found
  std::vector<std::string> removedLeftovers_;
  suite::ThreadOwner owner_;  // a procedure call's file belongs to its thread

  void discardReplacement();
  // The line added to pending_ from `start` on is counted, or taken back if it is not whole.
  FileOutcome gathered(std::size_t start);
  void releasePrevious();
};

// Whether open() (or replace(), when `replacing`) could prepare the file at `path`, found
// without changing anything: nothing created or emptied, and a FIFO not opened (that would wake
// its reader). The reason it could not, or nothing. For a front end that reports a file fault
// before a database fault.
std::optional<std::string> preparationProblem(const std::string& path, bool replacing);

// This thread's file object, created at its first use on the thread.
TxnFile& threadTxnFile();

}  // namespace dorka
