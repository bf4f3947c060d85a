#pragma once
// The file object that writes TXN records as lines: Windows-1252, one byte per character,
// 519 characters then CR LF, each line written whole. While open it holds an exclusive
// advisory lock (flock), so a second writer fails to open the same file.
#include <string>
#include <string_view>

#include "generate/txn.h"

namespace dorka {

// What an operation did; `reason` is the system's own text when it failed.
struct FileOutcome {
  bool ok = true;
  std::string reason;
  explicit operator bool() const { return ok; }
};

// A line as the file holds it: the record's characters in Windows-1252 (a character it cannot
// hold becomes '?', a control character a blank), then CR LF.
std::string encodeLine(std::string_view utf8Record);
// The same for part of a record, added to `line` (without CR LF).
void appendEncoded(std::string_view utf8, std::string& line);

class TxnFile {
 public:
  TxnFile() = default;
  ~TxnFile();
  TxnFile(const TxnFile&) = delete;
  TxnFile& operator=(const TxnFile&) = delete;

  // The name becomes the text by the terminated-text rule of capacity 61 (first 60 characters).
  void setName(std::string_view name);
  const std::string& name() const { return name_; }

  FileOutcome close();  // nothing happens when closed
  // remove, create and open begin by closing this object's own file.
  // Deletes the file, refused while another program (or another TxnFile) holds it open; a
  // missing file is reported, callers may ignore it.
  FileOutcome remove();
  // An empty file (truncates an existing one); refused, content untouched, while another
  // program holds the file open.
  FileOutcome create();
  // Read and write, other writers denied (exclusive flock, non-blocking); a missing file is
  // not created. Lines are always added at the end (O_APPEND).
  FileOutcome open();
  // One new line at the end of the file. On a failure nothing of the line stays in the file.
  FileOutcome append(const Txn& record);
  bool isOpen() const { return fd_ >= 0; }

 private:
  std::string name_;
  int fd_ = -1;
  std::string line_;
};

// This thread's file object, created at its first use on the thread.
TxnFile& threadTxnFile();

}  // namespace dorka
