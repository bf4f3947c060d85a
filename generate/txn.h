#pragma once
// TXN, the output record: 519 characters in 60 fixed-text columns (31 data columns and 29
// one-character separators). The line is described once, by txnLayout().
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "suite/thread_owner.h"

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
  // Every byte printable ASCII: the text is its own Windows-1252 line.
  bool isPrintableAscii() const { return printableAscii_; }

 private:
  std::size_t width_;
  std::string text_;
  bool printableAscii_ = true;
};

struct Txn {
  // The columns in line order, with the steps that fill them (docs/names.md).
  FixedText NROCNS{12};     // line sequence number, "N6" (sequence and name)
  FixedText X01{1};         // separator, never stored: a blank
  FixedText DSCARE{30};     // area description, ARE (organisation)
  FixedText X02{1};         // separator, never stored: a blank
  FixedText CDGCCO{12};     // cost-centre code, the look-up's cache (organisation)
  FixedText X03{1};         // separator, never stored: a blank
  FixedText DSCCCO{30};     // cost-centre description, CCO (organisation)
  FixedText X04{1};         // separator, never stored: a blank
  FixedText CDGOFC{12};     // job code, the look-up's cache (organisation)
  FixedText X05{1};         // separator, never stored: a blank
  FixedText DSCOFC{30};     // job description, OFI (organisation)
  FixedText X06{1};         // separator, never stored: a blank
  FixedText NMBEMP{40};     // surname, blank, first name (sequence and name)
  FixedText X07{1};         // separator, never stored: a blank
  FixedText CDLEMP{12};     // identity number, "N_12" (organisation)
  FixedText X08{1};         // separator, never stored: a blank
  FixedText DSCLUGTRB{30};  // workplace text of the parameters (organisation)
  FixedText X09{1};         // separator, never stored: a blank
  FixedText CDGRSI{12};     // union-relation code, the look-up's cache (organisation)
  FixedText X10{1};         // separator, never stored: a blank
  FixedText DSCRSI{30};     // union-relation description, RSI (organisation)
  FixedText X11{1};         // separator, never stored: a blank
  FixedText CDGCTR{12};     // contract-type code, the look-up's cache (organisation)
  FixedText X12{1};         // separator, never stored: a blank
  FixedText DSCCTR{30};     // contract-type description, CTB (organisation)
  FixedText X13{1};         // separator, never stored: a blank
  FixedText VLREVA{12};     // evaluation: header label only, blank in data lines
  FixedText X14{1};         // separator, never stored: a blank
  FixedText FCHULTAUM{12};  // year and month of the last raise (organisation)
  FixedText X15{1};         // separator, never stored: a blank
  FixedText SLRMESACT{10};  // monthly salary, then thousands (amounts, thousands)
  FixedText X16{1};         // separator, never stored: a blank
  FixedText VLRASCLEA{10};  // leasing allowance, then thousands (amounts, thousands)
  FixedText X17{1};         // separator, never stored: a blank
  FixedText VLRSLRTTL{10};  // salary plus leasing, then thousands (amounts, thousands)
  FixedText X18{1};         // separator, never stored: a blank
  FixedText IDFSLRITG{10};  // "I" for an integral salary, else blank (amounts)
  FixedText X19{1};         // separator, never stored: a blank
  FixedText VLRASCCMP{10};  // field bonus, then thousands (amounts, thousands)
  FixedText X20{1};         // separator, never stored: a blank
  FixedText VLRASCVEH{10};  // vehicle and motorcycle, then thousands (amounts, thousands)
  FixedText X21{1};         // separator, never stored: a blank
  FixedText CDGESCNIV{12};  // salary level, from EMV (scale)
  FixedText X22{1};         // separator, never stored: a blank
  FixedText PRCESCNIV{12};  // salary in percent of the band maximum, "N_6.2" (scale)
  FixedText X23{1};         // separator, never stored: a blank
  FixedText VLRMINESC{10};  // band minimum in thousands, TIM (dates and service)
  FixedText X24{1};         // separator, never stored: a blank
  FixedText VLRMAXESC{10};  // band maximum in thousands, TIM (dates and service)
  FixedText X25{1};         // separator, never stored: a blank
  FixedText GAI{10};        // HAY evaluation value, from EMV (scale)
  FixedText X25A{1};        // separator, never stored: a blank
  FixedText FCHNAC{10};     // birth date, "D12" (dates and service)
  FixedText X26{1};         // separator, never stored: a blank
  FixedText FCHING{10};     // hire date, "D12" (dates and service)
  FixedText X27{1};         // separator, never stored: a blank
  FixedText EDAEMP{10};     // age: years and months, 2 digits each (dates and service)
  FixedText X28{1};         // separator, never stored: a blank
  FixedText SRVEMP{10};     // service: years and months, 2 digits each (dates and service)
  FixedText PEP{20};        // project element of the cost centre, CCO (organisation)

  // Every column blank.
  void clear();
  // The 519 characters of the record in column order (UTF-8).
  std::string line() const;
  // Header line: clear, then every label into its column.
  void storeHeaderLabels();

  // The thread whose steps fill the record (each thread builds lines in a record of its own);
  // a copy handed to another thread is that thread's once copied into its own record.
  suite::ThreadOwner owner;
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
