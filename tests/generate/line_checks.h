#pragma once
// What every data line of a salary-curve file must be, whatever the database held: exactly 519
// bytes, nothing that breaks a line, blanks at the separators, and in each formatted column a
// text of the form its picture or rule gives. Returns the faults found, one text each.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "generate/txn.h"

namespace dorka::testing {

namespace line_checks {

inline bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline bool blanks(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

inline bool hashes(std::string_view s) {
  return !s.empty() && s.find_first_not_of('#') == std::string_view::npos;
}

// `text` then blanks to the end of the column.
inline std::string_view valuePart(std::string_view column) {
  const std::size_t end = column.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : column.substr(0, end + 1);
}

// Whole-number text (possibly cut to its column): "0", or an optional minus and digits
// without a leading zero.
inline bool wholeNumberText(std::string_view s) {
  if (s == "0") return true;
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return digits(s) && s[0] != '0';
}

// Right-aligned digits with blanks in front (a zero only as the whole number), or '#'s.
inline bool rightAlignedWhole(std::string_view s) {
  if (hashes(s)) return true;
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::string_view number = s.substr(first);
  return digits(number) && (number == "0" || number[0] != '0');
}

// "N_6.2": blanks, the whole part (0 below one), a point, two decimals; or '#'s.
inline bool percentPicture(std::string_view s) {
  if (s.size() != 6) return false;
  if (hashes(s)) return true;
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos || s.size() - first < 4) return false;
  const std::string_view number = s.substr(first);
  const std::string_view whole = number.substr(0, number.size() - 3);
  return number[number.size() - 3] == '.' && digits(number.substr(number.size() - 2)) &&
         digits(whole) && (whole == "0" || whole[0] != '0');
}

// "D12": YYYYMMDD of a real date, or blanks (no date), or '#'s (a year beyond four digits).
inline bool datePicture(std::string_view s) {
  if (s.size() != 8) return false;
  if (blanks(s) || hashes(s)) return true;
  if (!digits(s)) return false;
  const int year = std::stoi(std::string(s.substr(0, 4)));
  const int month = std::stoi(std::string(s.substr(4, 2)));
  const int day = std::stoi(std::string(s.substr(6, 2)));
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Two "N02" pictures: years, then months (0 to 11); either may be "##".
inline bool yearsAndMonths(std::string_view s) {
  if (s.size() != 4) return false;
  const std::string_view years = s.substr(0, 2), months = s.substr(2, 2);
  const bool yearsOk = digits(years) || years == "##";
  const bool monthsOk = months == "##" || (digits(months) && std::stoi(std::string(months)) < 12);
  return yearsOk && monthsOk;
}

// "N6" of the sequence number, then six blanks.
inline std::string sequenceColumn(unsigned number) {
  std::string digitsText = std::to_string(number);
  for (int at = static_cast<int>(digitsText.size()) - 3; at > 0; at -= 3) {
    digitsText.insert(static_cast<std::size_t>(at), ",");
  }
  return fmt::format("{:>6}{:6}", digitsText, "");
}

}  // namespace line_checks

inline std::vector<std::string> lineFaults(std::string_view line, unsigned sequence) {
  using namespace line_checks;
  std::vector<std::string> faults;
  if (line.size() != kTxnLength) {
    faults.push_back(fmt::format("the line has {} bytes", line.size()));
    return faults;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) faults.push_back(fmt::format("byte {:#04x} at {}", byte, i));
  }
  for (const TxnColumn& c : txnLayout()) {
    const std::string_view column = line.substr(c.offset, c.width);
    const std::string_view value = valuePart(column);
    const std::string name = c.name;
    bool ok = true;
    if (c.separator || name == "VLREVA") {
      ok = blanks(column);
    } else if (name == "NROCNS") {
      ok = column == sequenceColumn(sequence);
    } else if (name == "CDLEMP") {
      ok = rightAlignedWhole(column);
    } else if (name == "FCHULTAUM") {
      ok = value.empty() || (value.size() >= 3 && digits(value) && value[0] != '0' &&
                             std::stoi(std::string(value.substr(value.size() - 2))) >= 1 &&
                             std::stoi(std::string(value.substr(value.size() - 2))) <= 12);
    } else if (name == "SLRMESACT" || name == "VLRASCLEA" || name == "VLRSLRTTL" ||
               name == "VLRASCCMP" || name == "VLRASCVEH" || name == "VLRMINESC" ||
               name == "VLRMAXESC") {
      ok = wholeNumberText(value);
    } else if (name == "IDFSLRITG") {
      ok = value.empty() || value == "I";
    } else if (name == "PRCESCNIV") {
      ok = value == "0" || (percentPicture(column.substr(0, 6)) && blanks(column.substr(6)));
    } else if (name == "FCHNAC" || name == "FCHING") {
      ok = datePicture(column.substr(0, 8)) && blanks(column.substr(8));
    } else if (name == "EDAEMP" || name == "SRVEMP") {
      ok = yearsAndMonths(column.substr(0, 4)) && blanks(column.substr(4));
    }
    if (!ok) faults.push_back(fmt::format("{} at {} is [{}]", name, c.offset, column));
  }
  return faults;
}

}  // namespace dorka::testing
