/*
 * Checks the text file of fixed-length records, from the bytes of one line up to files contended
 * for by two writers. Encoding is tested by a table and then against glibc's converter as an
 * independent reference. The file tests follow the life of a TxnFile: setName, open or replace,
 * append, which only gathers lines, then flush, commit or close, where write errors come out.
 * Tests that need a second process or a lowered limit run in a forked child, which reports through
 * its exit status.
 */
#include "generate/txn_file.h"
#include "suite/reasons.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace dorka {
namespace {

namespace fs = std::filesystem;

// What one record takes on disk: its fixed length plus CR LF. The size checks below count in this
// unit.
constexpr std::size_t kLineBytes = kTxnLength + 2;

// ---- the line's bytes ----------------------------------------------------------------------

struct EncodeCase {
  // A std::string and not a char pointer, so that a case can hold a NUL in the middle.
  std::string utf8;
  std::string bytes;  // without CR LF
};

class Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, OneWindows1252BytePerCharacterThenCrLf) {
  EXPECT_EQ(encodeLine(GetParam().utf8), GetParam().bytes + "\r\n");
}

// Each character becomes exactly one byte, which keeps the columns in place. ASCII controls, line
// ends included, turn into blanks, so a value cannot break its line in two. Characters without a
// Windows-1252 byte become "?", and invalid input gives one "?" per byte: the three bytes of a
// surrogate give three.
INSTANTIATE_TEST_SUITE_P(
    TxnFile, Encode,
    testing::Values(EncodeCase{"", ""}, EncodeCase{"Area 51 ~", "Area 51 ~"},
                    EncodeCase{std::string("a\0b", 3), "a b"},        // NUL
                    EncodeCase{"\x01\t\n\r\x1B\x1F\x7F", "       "},  // controls become blanks
                    EncodeCase{"\xC2\x80\xC2\x81\xC2\x9F", "???"},    // U+0080..U+009F
                    EncodeCase{"\xC2\xA0\xC3\xA9\xC3\xBF", "\xA0\xE9\xFF"},  // Latin-1 range
                    EncodeCase{"\xE2\x82\xAC", "\x80"},                      // euro sign
                    EncodeCase{"\xE2\x80\x9A\xC6\x92\xC5\xB8",
                               "\x82\x83\x9F"},  // U+201A U+0192 U+0178
                    EncodeCase{"\xE2\x80\x9C"
                               "x"
                               "\xE2\x80\x9D",
                               "\x93x\x94"},                       // curly quotes
                    EncodeCase{"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // CJK
                    EncodeCase{"\xF0\x9F\x98\x80", "?"},           // outside the BMP
                    EncodeCase{"\xEF\xBB\xBF", "?"},               // byte order mark
                    EncodeCase{"\xFF"
                               "a\xC3",
                               "?a?"},                    // invalid and cut-short bytes
                    EncodeCase{"\xC0\xAF", "??"},         // overlong
                    EncodeCase{"\xED\xA0\x80", "???"}));  // surrogate

// glibc's own CP1252 table, for cross-checking ours.
class Glibc1252 {
 public:
  Glibc1252() {
    // iconv_open takes the target encoding first and the source second.
    toUtf8_ = iconv_open("UTF-8", "CP1252");
    fromUtf8_ = iconv_open("CP1252", "UTF-8");
  }
  ~Glibc1252() {
    if (available()) {
      iconv_close(toUtf8_);
      iconv_close(fromUtf8_);
    }
  }
  // iconv_open signals failure with (iconv_t)-1. Ask this before decode or encode, which use the
  // descriptors unchecked.
  bool available() const {
    return toUtf8_ != reinterpret_cast<iconv_t>(-1) && fromUtf8_ != reinterpret_cast<iconv_t>(-1);
  }
  std::optional<std::string> decode(unsigned char byte) {
    return convert(toUtf8_, std::string(1, static_cast<char>(byte)));
  }
  std::optional<std::string> encode(const std::string& utf8) { return convert(fromUtf8_, utf8); }

 private:
  // The input is taken by value because iconv wants a pointer to writable characters and advances
  // it.
  static std::optional<std::string> convert(iconv_t cd, std::string in) {
    // A call without input puts the descriptor back in its initial state, so a conversion that
    // failed before cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Enough for the single characters converted here.
    char out[16];
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(outPtr - out));
  }
  iconv_t toUtf8_;
  iconv_t fromUtf8_;
};

// Builds the UTF-8 form by hand, so the test does not depend on the code under test. U+20AC takes
// the three-byte branch: its top 4 bits give E2, the next 6 give 82 and the last 6 give AC.
// Surrogates are not rejected here, so the caller has to skip them.
std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(TxnFileEncoding, EveryWindows1252ByteComesFromItsCharacter) {
  Glibc1252 glibc;
  if (!glibc.available()) GTEST_SKIP() << "glibc has no CP1252 converter here";
  int defined = 0;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const auto character = glibc.decode(static_cast<unsigned char>(byte));
    if (!character) continue;  // 0x81, 0x8D, 0x8F, 0x90, 0x9D have no character
    ++defined;
    EXPECT_EQ(encodeLine(*character), std::string(1, static_cast<char>(byte)) + "\r\n")
        << "byte " << byte;
  }
  // The count keeps the skip above honest: if the converter refused more than the five undefined
  // bytes, the loop would pass while checking less.
  EXPECT_EQ(defined, 128 - 5);
}

TEST(TxnFileEncoding, EveryOtherCharacterBecomesAQuestionMark) {
  Glibc1252 glibc;
  if (!glibc.available()) GTEST_SKIP() << "glibc has no CP1252 converter here";
  // Tries each character below U+30000 and then samples with a step of 257, which also changes the
  // low byte from one sample to the next.
  for (char32_t c = 0x20; c <= 0x10FFFF; c = c < 0x30000 ? c + 1 : c + 0x101) {
    // 0x7F is left out because it becomes a blank, not a "?", and surrogates because they have no
    // valid UTF-8 form.
    if (c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) continue;
    const std::string utf8 = utf8Of(c);
    const std::string line = encodeLine(utf8);
    // One byte for the character, then CR LF.
    ASSERT_EQ(line.size(), 3u);
    // U+0080 to U+009F must give "?" whatever glibc's table says about them.
    const auto expected = (c >= 0x80 && c <= 0x9F) ? std::nullopt : glibc.encode(utf8);
    ASSERT_EQ(line.substr(0, 1), expected.value_or("?")) << "U+" << std::hex << unsigned(c);
  }
}

// ---- the file object -----------------------------------------------------------------------

std::string readFile(const fs::path& path) {
  // Binary mode keeps CR LF as written. A file that cannot be opened reads as empty, so an empty
  // result does not prove that the file exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the content is in the file on
// return. Tests call this with an empty text because TxnFile::open does not create a missing file.
void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class TxnFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
    // real folder name. A folder of its own for each test keeps their files and locks apart.
    std::string pattern = (fs::path(testing::TempDir()) / "txn_file_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    path_ = directory_ / "curva.txt";
  }
  void TearDown() override { fs::remove_all(directory_); }

  // A record whose line is recognisable.
  static Txn recordWith(const std::string& name) {
    Txn record;
    record.NROCNS.store("     1");
    record.NMBEMP.store(name);
    return record;
  }

  fs::path directory_;
  fs::path path_;
};

// Runs `child` in a forked process; its return value is the exit status.
int inChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and static destructors that the child copied from the test
  // program. A failed gtest check in the child would not reach the parent, so the lambdas return a
  // number instead.
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by signal is moved above 128, out of the way of the small codes the lambdas return.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST_F(TxnFileTest, NameKeepsItsFirstSixtyCharacters) {
  TxnFile file;
  file.setName(std::string(70, 'p'));
  EXPECT_EQ(file.name(), std::string(60, 'p'));
  // 5 + 60 + 1 makes 66 characters, as each stray byte counts as one, so the cut to 60 leaves 60
  // bytes.
  file.setName("/tmp/" + std::string(60, '\xC3') + "x");  // stray bytes count one each
  EXPECT_EQ(file.name().size(), 60u);
  file.setName("/tmp/a\xC3\xB1o.txt");
  EXPECT_EQ(file.name(), "/tmp/a\xC3\xB1o.txt");
}

TEST_F(TxnFileTest, OpeningAMissingFileFailsAndCreatesNothing) {
  TxnFile file;
  file.setName(path_.string());
  const FileOutcome outcome = file.open();
  EXPECT_FALSE(outcome);
  EXPECT_NE(outcome.reason.find(suite::systemReason(ENOENT)), std::string::npos) << outcome.reason;
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(fs::exists(path_));
  // Appending without an open file must report failure, not drop the record silently.
  EXPECT_FALSE(file.append(recordWith("x")));
}

TEST_F(TxnFileTest, AppendAddsWholeLinesAfterTheExistingOnes) {
  writeFile(path_, "kept\r\n");
  TxnFile file;
  file.setName(path_.string());
  ASSERT_TRUE(file.open());
  Txn header;
  header.storeHeaderLabels();
  ASSERT_TRUE(file.append(header));
  ASSERT_TRUE(file.append(recordWith("Mu\xC3\xB1oz Ana")));
  ASSERT_TRUE(file.close());
  EXPECT_FALSE(file.isOpen());

  const std::string content = readFile(path_);
  // The 6 bytes of "kept" with its line end, then two full lines.
  ASSERT_EQ(content.size(), 6 + 2 * kLineBytes);
  EXPECT_EQ(content.substr(0, 6), "kept\r\n");
  EXPECT_EQ(content.substr(6, 9), "Secuencia");
  EXPECT_EQ(content.substr(6 + kTxnLength, 2), "\r\n");
  const std::string second = content.substr(6 + kLineBytes);
  // The name field starts at byte 132 of the line. Its n with tilde took two bytes in UTF-8 and
  // takes one here, so "Mu\xF1oz Ana" plus one padding blank fills the 10 bytes compared.
  EXPECT_EQ(second.substr(132, 10), "Mu\xF1oz Ana ");
  EXPECT_EQ(second.substr(kTxnLength), "\r\n");

  ASSERT_TRUE(file.open());  // a later run appends after them
  ASSERT_TRUE(file.append(recordWith("third")));
  file.close();
  EXPECT_EQ(fs::file_size(path_), 6 + 3 * kLineBytes);
}

TEST_F(TxnFileTest, AppendWritesAtTheEndEvenAfterSomeoneElseWrote) {
  writeFile(path_, "");
  TxnFile file;
  file.setName(path_.string());
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.append(recordWith("one")));
  // Puts the first line on disk before the other writer adds its bytes. Without it the line would
  // still be gathered in memory and land after "XY".
  ASSERT_TRUE(file.flush());
  {
    std::ofstream other(path_, std::ios::binary | std::ios::app);  // the lock is advisory
    other << "XY";
  }
  ASSERT_TRUE(file.append(recordWith("two")));
  file.close();
  const std::string content = readFile(path_);
  ASSERT_EQ(content.size(), 2 * kLineBytes + 2);
  EXPECT_EQ(content.substr(kLineBytes, 2), "XY");
  // The second line starts after the foreign bytes, so the write went to the current end and not
  // to a remembered position.
  EXPECT_EQ(content.substr(kLineBytes + 2 + 132, 3), "two");
}

TEST_F(TxnFileTest, ASecondWriterCannotOpenOrReplaceAnOpenFile) {
  writeFile(path_, "");
  TxnFile first;
  first.setName(path_.string());
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(first.append(recordWith("first")));
  ASSERT_TRUE(first.flush());

  // Both objects live in one process, yet the lock must keep them apart. A POSIX record lock,
  // which belongs to the process as a whole, would let the second one in.
  TxnFile second;
  second.setName(path_.string());
  const FileOutcome opened = second.open();
  EXPECT_FALSE(opened);
  EXPECT_NE(opened.reason.find(suite::systemReason(EWOULDBLOCK)), std::string::npos)
      << opened.reason;
  EXPECT_FALSE(second.isOpen());
  const FileOutcome replaced = second.replace();
  EXPECT_FALSE(replaced);
  EXPECT_NE(replaced.reason.find(suite::systemReason(EWOULDBLOCK)), std::string::npos)
      << replaced.reason;
  // Neither refused call may have truncated the file on its way to finding the lock.
  EXPECT_EQ(fs::file_size(path_), kLineBytes);  // untouched

  ASSERT_TRUE(first.close());
  EXPECT_TRUE(second.open());
}

TEST_F(TxnFileTest, AnotherProcessCannotTakeALockedFile) {
  writeFile(path_, "");
  TxnFile holder;
  holder.setName(path_.string());
  ASSERT_TRUE(holder.open());
  ASSERT_TRUE(holder.append(recordWith("holder")));
  // Writes the gathered line before the fork, so the child does not inherit it as pending and the
  // size check below finds it on disk.
  ASSERT_TRUE(holder.flush());

  const std::string path = path_.string();
  const int status = inChild([&path] {
    TxnFile other;
    other.setName(path);
    if (other.open()) return 1;
    if (other.replace()) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: opened, 2: replaced a file held by another process";
  EXPECT_EQ(fs::file_size(path_), kLineBytes);

  // Shows that the refusal came from the lock: the same open succeeds in a new child once the
  // holder has closed.
  holder.close();
  EXPECT_EQ(inChild([&path] {
              TxnFile other;
              other.setName(path);
              return other.open() ? 0 : 1;
            }),
            0);
}

TEST_F(TxnFileTest, OpenAndReplaceFirstCloseTheObjectsOwnFile) {
  writeFile(path_, "");
  TxnFile file;
  file.setName(path_.string());
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.append(recordWith("one")));
  ASSERT_TRUE(file.open());  // reopening does not trip over its own lock
  // The second open closed the file first, and that close wrote the line gathered before it.
  EXPECT_EQ(fs::file_size(path_), kLineBytes);
  ASSERT_TRUE(file.replace());  // nor does replacing
  ASSERT_TRUE(file.append(recordWith("two")));
  // The replacement takes effect here: afterwards the file holds "two" alone and the line "one" is
  // gone.
  ASSERT_TRUE(file.commit());
  ASSERT_TRUE(file.close());
  const std::string content = readFile(path_);
  ASSERT_EQ(content.size(), kLineBytes);
  EXPECT_EQ(content.substr(132, 3), "two");
}

TEST_F(TxnFileTest, DestroyingTheObjectReleasesTheFile) {
  writeFile(path_, "");
  {
    // Leaving the scope without close() must free the lock, or the next open would be refused.
    TxnFile scoped;
    scoped.setName(path_.string());
    ASSERT_TRUE(scoped.open());
  }
  TxnFile next;
  next.setName(path_.string());
  EXPECT_TRUE(next.open());
  EXPECT_TRUE(next.close());
  EXPECT_TRUE(next.close());  // closing a closed file does nothing
}

TEST_F(TxnFileTest, AFullDeviceFailsTheWriteWithTheSystemsReason) {
  TxnFile file;
  // A Linux device that opens normally but fails each write with ENOSPC, so the error can be
  // tested without filling a disk.
  file.setName("/dev/full");
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.append(recordWith("lost")));  // gathered, not yet written
  ASSERT_TRUE(file.append(recordWith("lost too")));
  const FileOutcome outcome = file.close();
  EXPECT_FALSE(outcome);
  // The failure comes long after both appends succeeded, so the outcome has to say how many
  // gathered lines never reached the file.
  EXPECT_EQ(outcome.linesLost, 2);
  EXPECT_NE(outcome.reason.find(suite::systemReason(ENOSPC)), std::string::npos) << outcome.reason;
  // No byte was written, so the reason must not mention a partial line.
  EXPECT_EQ(outcome.reason.find("partial"), std::string::npos) << outcome.reason;
}

TEST_F(TxnFileTest, LinesAreWrittenOnceEnoughAreGatheredAndAtTheClose) {
  writeFile(path_, "");
  TxnFile file;
  file.setName(path_.string());
  ASSERT_TRUE(file.open());
  // Starting at 1 leaves the buffer one line short of full, so nothing is on disk yet. The next
  // append completes the batch and writes it in one go.
  for (std::size_t i = 1; i < TxnFile::kGatheredLines; ++i) {
    ASSERT_TRUE(file.append(recordWith("gathered")));
  }
  EXPECT_EQ(readFile(path_).size(), 0u);
  ASSERT_TRUE(file.append(recordWith("the last that fits")));
  EXPECT_EQ(readFile(path_).size(), TxnFile::kGatheredLines * kLineBytes);
  ASSERT_TRUE(file.append(recordWith("after")));
  EXPECT_EQ(file.pendingLines(), 1u);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readFile(path_).size(), (TxnFile::kGatheredLines + 1) * kLineBytes);
}

TEST_F(TxnFileTest, AFileSizeLimitMidLineLeavesOnlyWholeLines) {
  writeFile(path_, "");
  const std::string path = path_.string();
  // The limit applies to the whole process, and lowering the hard limit cannot be undone without
  // privileges, so it is set in a child.
  const int status = inChild([&path] {
    TxnFile file;
    file.setName(path);
    if (!file.open()) return 10;
    // Room for two lines and 100 bytes of a third, so the write is cut off in the middle of a
    // line. Linux also sends SIGXFSZ at this limit, which kills the process unless it is ignored
    // or handled.
    const rlimit limit{2 * kLineBytes + 100, 2 * kLineBytes + 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    Txn record;
    record.NMBEMP.store("whole");
    for (int i = 0; i < 5; ++i) {
      if (!file.append(record)) return 12;
    }
    const FileOutcome crossing = file.flush();  // two lines, then 100 bytes of the third
    if (crossing) return 13;
    if (crossing.reason.find(suite::systemReason(EFBIG)) == std::string::npos) return 14;
    // Five lines were gathered and two fit, so three are lost. The third counts as lost although
    // some of its bytes could be written.
    if (crossing.linesLost != 3) return 15;
    // A failed flush leaves the file open and ready to gather again, and the lost lines are not
    // kept: the next flush reports one lost line, not four.
    if (!file.append(record)) return 16;
    const FileOutcome atLimit = file.flush();  // starts at the limit
    if (atLimit || atLimit.reason.find(suite::systemReason(EFBIG)) == std::string::npos) return 17;
    if (atLimit.linesLost != 1) return 18;
    return 0;
  });
  EXPECT_EQ(status, 0) << "a status above 128 means the child was killed by a signal";
  const std::string content = readFile(path_);
  // The 100 bytes of the cut line must be gone, or the next append would continue a broken line.
  ASSERT_EQ(content.size(), 2 * kLineBytes);
  EXPECT_EQ(content.substr(kLineBytes - 2, 2), "\r\n");
  EXPECT_EQ(content.substr(2 * kLineBytes - 2, 2), "\r\n");
}

TEST_F(TxnFileTest, OpeningAFolderFails) {
  TxnFile file;
  file.setName(directory_.string());
  const FileOutcome outcome = file.open();
  EXPECT_FALSE(outcome);
  EXPECT_NE(outcome.reason.find(suite::systemReason(EISDIR)), std::string::npos) << outcome.reason;
}

TEST(TxnFileThread, EachThreadHasItsOwnFileObject) {
  TxnFile& mine = threadTxnFile();
  EXPECT_EQ(&mine, &threadTxnFile());
  const TxnFile* other = nullptr;
  // The join comes before the comparison, so other is set by then. Its object may already be
  // destroyed with the thread, so the pointer is compared but not followed.
  std::thread([&] { other = &threadTxnFile(); }).join();
  EXPECT_NE(other, &mine);
}

}  // namespace
}  // namespace dorka
