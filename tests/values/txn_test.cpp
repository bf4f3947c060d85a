/*
 * Checks a fixed-width record of text columns from its layout table to the bytes written for it in
 * Windows-1252. Most tests reach the columns by walking txnLayout() and following each entry's
 * member pointer, so they depend on the first tests, which hold that table to a hand-written copy
 * and to the record's real members. Widths count characters: record.line() is UTF-8 and may have
 * more bytes than columns, while an encoded line has one byte per character plus its line end. The
 * thread tests cover the record each thread keeps and the ownership rule that debug builds
 * enforce.
 */
#include "generate/txn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "generate/text.h"
#include "generate/txn_file.h"

namespace dorka {
namespace {

struct ExpectedColumn {
  // A leading 'X' marks a separator in the layout test, so no data column listed here may start
  // with that letter.
  const char* name;
  // Equals the offset plus the width of the entry before: 12 wide at 0 puts X01 at 12, and X01's
  // single character puts DSCARE at 13.
  std::size_t offset;
  std::size_t width;
};

// The record as the file's readers know it.
constexpr ExpectedColumn kExpectedColumns[kTxnColumns] = {
    {"NROCNS", 0, 12},      {"X01", 12, 1},  {"DSCARE", 13, 30},     {"X02", 43, 1},
    {"CDGCCO", 44, 12},     {"X03", 56, 1},  {"DSCCCO", 57, 30},     {"X04", 87, 1},
    {"CDGOFC", 88, 12},     {"X05", 100, 1}, {"DSCOFC", 101, 30},    {"X06", 131, 1},
    {"NMBEMP", 132, 40},    {"X07", 172, 1}, {"CDLEMP", 173, 12},    {"X08", 185, 1},
    {"DSCLUGTRB", 186, 30}, {"X09", 216, 1}, {"CDGRSI", 217, 12},    {"X10", 229, 1},
    {"DSCRSI", 230, 30},    {"X11", 260, 1}, {"CDGCTR", 261, 12},    {"X12", 273, 1},
    {"DSCCTR", 274, 30},    {"X13", 304, 1}, {"VLREVA", 305, 12},    {"X14", 317, 1},
    {"FCHULTAUM", 318, 12}, {"X15", 330, 1}, {"SLRMESACT", 331, 10}, {"X16", 341, 1},
    {"VLRASCLEA", 342, 10}, {"X17", 352, 1}, {"VLRSLRTTL", 353, 10}, {"X18", 363, 1},
    {"IDFSLRITG", 364, 10}, {"X19", 374, 1}, {"VLRASCCMP", 375, 10}, {"X20", 385, 1},
    {"VLRASCVEH", 386, 10}, {"X21", 396, 1}, {"CDGESCNIV", 397, 12}, {"X22", 409, 1},
    {"PRCESCNIV", 410, 12}, {"X23", 422, 1}, {"VLRMINESC", 423, 10}, {"X24", 433, 1},
    {"VLRMAXESC", 434, 10}, {"X25", 444, 1}, {"GAI", 445, 10},       {"X25A", 455, 1},
    {"FCHNAC", 456, 10},    {"X26", 466, 1}, {"FCHING", 467, 10},    {"X27", 477, 1},
    {"EDAEMP", 478, 10},    {"X28", 488, 1}, {"SRVEMP", 489, 10},    {"PEP", 499, 20},
};

// Offsets of the one-character columns in the table above. The last is 488, because the column at
// 489 runs straight into PEP at 499.
constexpr std::size_t kSeparatorOffsets[] = {12,  43,  56,  87,  100, 131, 172, 185, 216, 229,
                                             260, 273, 304, 317, 330, 341, 352, 363, 374, 385,
                                             396, 409, 422, 433, 444, 455, 466, 477, 488};

// Every column, separators included, filled with a mark, as a run might leave the record.
void fillEveryColumn(Txn& record, const char* mark = "x") {
  // Stores twice the width so that store() has to cut: a 12-wide column is given 24 marks and
  // keeps 12. Only the first character of the mark is used.
  for (const TxnColumn& column : txnLayout()) {
    (record.*column.member).store(std::string(column.width * 2, mark[0]));
  }
}

TEST(TxnLayout, ColumnsStandAtTheirOffsets) {
  const auto& layout = txnLayout();
  std::size_t separators = 0;
  for (std::size_t i = 0; i < kTxnColumns; ++i) {
    // Names the column in any failure of this pass, since the checks themselves show only values.
    SCOPED_TRACE(kExpectedColumns[i].name);
    EXPECT_STREQ(layout[i].name, kExpectedColumns[i].name);
    EXPECT_EQ(layout[i].offset, kExpectedColumns[i].offset);
    EXPECT_EQ(layout[i].width, kExpectedColumns[i].width);
    const bool separator = kExpectedColumns[i].name[0] == 'X';
    EXPECT_EQ(layout[i].separator, separator);
    if (separator) {
      ++separators;
      EXPECT_EQ(layout[i].label, nullptr);
    }
  }
  // X01 to X28 make 28, and X25A is the 29th.
  EXPECT_EQ(separators, 29u);
  // The last column ends the record with nothing after it: 499 + 20 = 519.
  EXPECT_EQ(layout.back().offset + layout.back().width, kTxnLength);
}

TEST(TxnLayout, EveryMemberOfTheRecordAppearsOnceWithItsOwnWidth) {
  const Txn record;
  std::set<std::string> names;
  std::size_t total = 0;
  for (const TxnColumn& column : txnLayout()) {
    // insert() reports false in second when the name is already in the set, which is how a
    // repeated column shows up.
    EXPECT_TRUE(names.insert(column.name).second) << column.name;
    EXPECT_EQ((record.*column.member).width(), column.width) << column.name;
    total += (record.*column.member).width();
  }
  // Every member of Txn but its owner (the last) is a FixedText; their total is the record's
  // length only when none is missing from the layout or listed twice.
  EXPECT_EQ(offsetof(Txn, owner), kTxnColumns * sizeof(FixedText));
  // An owner smaller than the alignment is padded up to it (1 byte at alignment 8 adds 8), hence
  // the max(). A member added after the owner would make the record larger than this sum.
  EXPECT_EQ(sizeof(Txn), offsetof(Txn, owner) + std::max(sizeof(suite::ThreadOwner), alignof(Txn)));
  EXPECT_EQ(total, kTxnLength);
}

// A column starts blank, pads on the right and cuts on the right. The accented name is 5
// characters in 6 bytes, so it gets 5 blanks and the text is 11 bytes long; padding by bytes would
// leave it one character short.
TEST(FixedText, KeepsItsWidthInCharacters) {
  FixedText column(10);
  EXPECT_EQ(column.text(), std::string(10, ' '));
  column.store("HAY");
  EXPECT_EQ(column.text(), "HAY       ");
  column.store("Salario Mes");
  EXPECT_EQ(column.text(), "Salario Me");
  column.store("Mu\xC3\xB1oz");
  EXPECT_EQ(column.text(), "Mu\xC3\xB1oz     ");
  EXPECT_EQ(text::length(column.text()), 10u);
  column.clear();
  EXPECT_EQ(column.text(), std::string(10, ' '));
}

// The columns are filled first because a new one is already blank, and clearing it would prove
// nothing.
TEST(Txn, ClearBlanksEveryColumn) {
  Txn record;
  fillEveryColumn(record);
  record.clear();
  EXPECT_EQ(record.line(), std::string(kTxnLength, ' '));
}

// The text may run past its column to take in the separator and the next label, and it carries its
// trailing blanks so that a leftover mark is caught.
struct HeaderText {
  std::size_t offset;
  std::string text;
};

// There is no clear() between the fill and the labels, so storeHeaderLabels() itself has to blank
// the separators and the column without a label.
TEST(Txn, HeaderLineAfterARunThatFilledEveryColumn) {
  Txn record;
  fillEveryColumn(record);
  record.storeHeaderLabels();
  const std::string line = record.line();
  // Stops the test on a wrong length, as substr() below throws when an offset lies past the end.
  ASSERT_EQ(line.size(), kTxnLength);

  const HeaderText expected[] = {
      {0, "Secuencia    Area"},  // four blanks after "Secuencia", then the area
      {13, "Area" + std::string(26, ' ')},
      {44, "C.Costo     "},
      {57, "Desc. C.Costo" + std::string(17, ' ')},
      {88, "Oficio      "},
      {101, "Desc. Oficio" + std::string(18, ' ')},
      {132, "Apellidos y Nombre" + std::string(22, ' ')},
      {173, "Cedula      "},
      {186, "Lugar Trabajo" + std::string(17, ' ')},
      {217, "R.Sin       "},
      {230, "Desc. Rel.Sindical" + std::string(12, ' ')},
      {261, "CTR         "},
      {274, "Desc. Cont.Trabajo" + std::string(12, ' ')},
      {305, "Evaluacion  "},
      {318, "F.Aumento   "},
      {331, "Salario Me"},
      {342, "Leasing   "},
      {353, "Total     "},
      {364, "Integral  "},
      {375, "Prima Camp"},
      {386, "Vehiculo  "},
      {397, "Escala      "},
      {410, std::string(12, ' ')},  // PRCESCNIV has no label
      {423, "Min.Escala"},
      {434, "Max.Escala"},
      {445, "HAY       "},
      {456, "F.Nacimien"},
      {467, "F.Ingreso "},
      {478, "Edad      "},
      {489, "Servicio  Pep"},  // no separator before PEP
      {499, "Pep" + std::string(17, ' ')},
  };
  for (const HeaderText& e : expected) {
    EXPECT_EQ(line.substr(e.offset, e.text.size()), e.text) << "at offset " << e.offset;
  }
  for (const std::size_t offset : kSeparatorOffsets) {
    EXPECT_EQ(line[offset], ' ') << "separator at " << offset;
  }
}

TEST(Txn, DataLineKeepsSeparatorsBlankAndPepRightAfterService) {
  Txn record;
  record.clear();
  for (const TxnColumn& column : txnLayout()) {
    // VLREVA stays as clear() left it, to show that an unset column comes out blank between full
    // ones.
    if (!column.separator && column.member != &Txn::VLREVA) {
      (record.*column.member).store(std::string(column.width, '9'));
    }
  }
  record.SRVEMP.store("0102030405");
  record.PEP.store("PEP-ELEMENT");
  const std::string line = record.line();
  ASSERT_EQ(line.size(), kTxnLength);
  for (const std::size_t offset : kSeparatorOffsets) {
    EXPECT_EQ(line[offset], ' ') << "separator at " << offset;
  }
  EXPECT_EQ(line.substr(305, 12), std::string(12, ' '));  // VLREVA
  EXPECT_EQ(line.substr(489, 10), "0102030405");
  // Starts one character before PEP, at the last digit of the service column, so a blank slipped
  // between the two would show.
  EXPECT_EQ(line.substr(498, 12), "5PEP-ELEMENT");
}

TEST(Txn, AccentedNameCutAtItsWidthKeepsLaterColumnsAtTheirByteOffsets) {
  Txn record;
  record.clear();
  // 46 characters, 52 bytes in UTF-8: cut to 40 characters.
  record.NMBEMP.store(
      "N\xC3\xBA\xC3\xB1"
      "ez Pe\xC3\xB1"
      "a Jos\xC3\xA9 Mar\xC3\xAD"
      "a de la Sant\xC3\xADsima Trinidad");
  record.DSCCCO.store("Producci\xC3\xB3n \xE2\x82\xAC \xE6\x97\xA5");  // euro sign and CJK too
  record.CDLEMP.store("     1234567");
  record.GAI.store("\xC3\x91");
  record.PEP.store(
      "\xC3\x9C"
      "ltimo");

  const std::string line = encodeLine(record.line());
  ASSERT_EQ(line.size(), kTxnLength + 2);
  // The literal is broken after some escapes because a following 'e' or 'a' would be read as
  // another hex digit.
  EXPECT_EQ(line.substr(132, 40),
            "N\xFA\xF1"
            "ez Pe\xF1"
            "a Jos\xE9 Mar\xED"
            "a de la Sant\xEDsima Tr");
  EXPECT_EQ(line[172], ' ');
  EXPECT_EQ(line.substr(173, 12), "     1234567");
  // The euro sign has a byte in Windows-1252, while the CJK character has none and becomes '?'.
  // Each takes one place, so 14 characters and 16 blanks fill the 30.
  EXPECT_EQ(line.substr(57, 30), "Producci\xF3n \x80 ?" + std::string(16, ' '));
  EXPECT_EQ(line.substr(445, 10), "\xD1" + std::string(9, ' '));
  EXPECT_EQ(line.substr(499, 20), "\xDCltimo" + std::string(14, ' '));
  EXPECT_EQ(line.substr(kTxnLength), "\r\n");
}

// A column is encoded as the value it holds now, whatever it held before: each case stores
// its values in turn into every data column and the file's line must equal the record's text
// encoded whole.
TEST(Txn, EachColumnIsEncodedAsItsLastValue) {
  struct Case {
    const char* what;
    std::vector<std::string> values;  // stored in this order; "" after clear() is a clear
    std::string expected;             // the column's first bytes in the file
  };
  const Case cases[] = {
      {"printable", {"Area 9"}, "Area 9"},
      {"accented", {"Gesti\xC3\xB3n"}, "Gesti\xF3n"},
      {"accented, then printable", {"Gesti\xC3\xB3n", "Ventas"}, "Ventas"},
      {"printable, then accented", {"Ventas", "Dise\xC3\xB1o"}, "Dise\xF1o"},
      {"a control byte, then printable", {"a\tb", "ab"}, "ab"},
      {"printable, then a control byte", {"ab", "a\tb"}, "a b"},
      {"accented, then cleared", {"\xC3\x91", ""}, "  "},
      {"cut at its width after an accent", {std::string(9, 'x') + "\xC3\xA9zzz"}, "xxxxxxxxx\xE9"},
      {"an accent past its width", {std::string(12, 'x') + "\xC3\xA9"}, "xxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    Txn record;
    record.clear();
    for (const TxnColumn& column : txnLayout()) {
      if (column.separator) continue;
      for (const std::string& value : c.values) {
        // An empty value stands for clear(), so these cases cannot express storing an empty
        // string.
        if (value.empty()) {
          (record.*column.member).clear();
        } else {
          (record.*column.member).store(value);
        }
      }
    }
    // Text already in the string shows that encodeRecord() appends; its 6 characters are dropped
    // again below.
    std::string lines = "before";
    encodeRecord(record, lines);
    EXPECT_EQ(lines, "before" + encodeLine(record.line())) << c.what;
    const std::string line = lines.substr(6);
    for (const TxnColumn& column : txnLayout()) {
      if (column.separator) continue;
      // The narrowest data column is 10 wide and no expected value is longer, so each is compared
      // whole. A longer one would be cut here to fit.
      const std::string expected = c.expected.substr(0, column.width);
      EXPECT_EQ(line.substr(column.offset, expected.size()), expected)
          << c.what << ", column " << column.name;
    }
  }
}

TEST(Txn, EachThreadHasItsOwnRecordThatLastsAcrossUses) {
  Txn& mine = threadTxn();
  EXPECT_EQ(&mine, &threadTxn());
  // This stays in the thread's record after the test ends, so a later test using threadTxn() on
  // this thread should not expect blanks.
  mine.NMBEMP.store("kept");
  EXPECT_EQ(threadTxn().NMBEMP.text().substr(0, 4), "kept");

  const Txn* other = nullptr;
  std::string otherName;
  std::thread([&] {
    // The name is copied inside the thread. After the join only the address is compared, so
    // nothing reads a record whose thread has ended.
    other = &threadTxn();
    otherName = threadTxn().NMBEMP.text();
  }).join();
  EXPECT_NE(other, &mine);
  EXPECT_EQ(otherName, std::string(40, ' '));
}

// Debug builds stop a thread that uses another thread's record or file: it would write lines
// from, or into, what is not its own. A copy belongs to the thread that makes it.
TEST(TxnDeathTest, ARecordOrFileOfAnotherThreadStopsTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  // This style runs the test program afresh for each death check instead of only forking, which
  // suits statements that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Txn record;
  record.NMBEMP.store("Perez");
  // Joins before returning, so the lambdas may capture the test's locals by reference.
  const auto onAnotherThread = [](auto&& use) { std::thread(use).join(); };
  EXPECT_DEATH(onAnotherThread([&] { record.clear(); }), "does not own it");
  EXPECT_DEATH(onAnotherThread([&] {
                 std::string line;
                 encodeRecord(record, line);
               }),
               "does not own it");
  TxnFile file;
  EXPECT_DEATH(onAnotherThread([&] { file.setName("curva.txt"); }), "does not own it");
  // The record passed is the calling thread's own, which leaves the file as the only thing with
  // the wrong owner.
  EXPECT_DEATH(onAnotherThread([&] { (void)file.append(threadTxn()); }), "does not own it");

  // What the record holds goes to another thread in a copy, or assigned to its own record.
  std::string copied, assigned;
  // Reading the record as the source of a copy or an assignment is allowed here, and line() then
  // works on both targets because each belongs to this thread. Assignment must therefore leave the
  // target's owner as it was.
  onAnotherThread([&] {
    Txn copy = record;
    copied = copy.line();
    threadTxn() = record;
    assigned = threadTxn().line();
  });
  EXPECT_EQ(copied, record.line());
  EXPECT_EQ(assigned, record.line());
#endif
}

}  // namespace
// store() has to cope with an argument that views the column's own text; overwriting before
// reading would spoil it. The name is 5 characters in 7 bytes, so a mix-up of the two counts would
// show as well.
TEST(FixedText, StoringItsOwnTextKeepsIt) {
  FixedText column(6);
  column.store("M\xC3\xBA\xC3\xB1oz");  // more bytes than characters
  column.store(column.text());
  EXPECT_EQ(column.text(), "M\xC3\xBA\xC3\xB1oz ");
  // substr() counts bytes here: byte 0 is 'M' and bytes 1 to 4 are two letters of two bytes each,
  // which leaves 4 blanks to fill the 6 characters.
  column.store(std::string_view(column.text()).substr(1, 4));  // "úñ": part of it
  EXPECT_EQ(column.text(), "\xC3\xBA\xC3\xB1    ");
}

}  // namespace dorka
