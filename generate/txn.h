#pragma once
// TXN, the output record: 519 characters in 60 fixed-text columns (31 data columns and 29
// one-character separators). The line is described once, by txnLayout().
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace dorka {

// A fixed-text column of the record: always exactly its width in characters.
class FixedText {
 public:
  explicit FixedText(std::size_t width);
  // Fixed-text rule: cut or padded with blanks to the width.
  void store(std::string_view value);
  void clear();
  const std::string& text() const { return text_; }  // UTF-8, `width()` characters
  std::size_t width() const { return width_; }

 private:
  std::size_t width_;
  std::string text_;
};

struct Txn {
  FixedText NROCNS{12}, X01{1}, DSCARE{30}, X02{1}, CDGCCO{12}, X03{1}, DSCCCO{30}, X04{1},
      CDGOFC{12}, X05{1}, DSCOFC{30}, X06{1}, NMBEMP{40}, X07{1}, CDLEMP{12}, X08{1}, DSCLUGTRB{30},
      X09{1}, CDGRSI{12}, X10{1}, DSCRSI{30}, X11{1}, CDGCTR{12}, X12{1}, DSCCTR{30}, X13{1},
      VLREVA{12}, X14{1}, FCHULTAUM{12}, X15{1}, SLRMESACT{10}, X16{1}, VLRASCLEA{10}, X17{1},
      VLRSLRTTL{10}, X18{1}, IDFSLRITG{10}, X19{1}, VLRASCCMP{10}, X20{1}, VLRASCVEH{10}, X21{1},
      CDGESCNIV{12}, X22{1}, PRCESCNIV{12}, X23{1}, VLRMINESC{10}, X24{1}, VLRMAXESC{10}, X25{1},
      GAI{10}, X25A{1}, FCHNAC{10}, X26{1}, FCHING{10}, X27{1}, EDAEMP{10}, X28{1}, SRVEMP{10},
      PEP{20};

  // Every column blank.
  void clear();
  // The 519 characters of the record in column order (UTF-8).
  std::string line() const;
  // Header line: clear, then every label into its column.
  void storeHeaderLabels();
};

inline constexpr std::size_t kTxnLength = 519;
inline constexpr std::size_t kTxnColumns = 60;

struct TxnColumn {
  const char* name;  // "NROCNS", "X01", ...
  FixedText Txn::*member;
  std::size_t offset;  // in characters (= bytes in the file)
  std::size_t width;
  bool separator;
  const char* label;  // header label as the system has it; nullptr: none
};

// The 60 columns in order, with their offsets.
const std::array<TxnColumn, kTxnColumns>& txnLayout();

// This thread's record, created at its first use on the thread.
Txn& threadTxn();

}  // namespace dorka
