/*
 * Decides whether a column's text in a data line has the form the run gives it, and words the
 * complaint when it has not. One table ties record members to a form and to leave to be blank;
 * columnFormat and mayBeBlank answer from it through ruleOf. The form then goes to inRunForm,
 * which judges the text alone, and formatFault turns its refusal into a message. Nothing here
 * changes after the first look-up has built the index.
 */
#include "generate/record_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace dorka {

namespace {

// Each member belongs in the table once: with two rows the index in ruleOf would keep the last,
// while its search would return the first.
struct ColumnRule {
  FixedText Txn::*member;
  ColumnFormat format;
  // Checked apart from the format: a blank CDLEMP passes inRunForm as Text, so only this flag
  // tells that it may not be blank.
  bool mayBeBlank;
};

// The data columns as the run fills them (docs/names.md); a column missing here is a separator.
constexpr ColumnRule kRules[] = {
    {&Txn::NROCNS, ColumnFormat::Sequence, false},
    {&Txn::DSCARE, ColumnFormat::Text, true},  // a look-up that finds nothing leaves it blank
    {&Txn::CDGCCO, ColumnFormat::Text, true},
    {&Txn::DSCCCO, ColumnFormat::Text, true},
    {&Txn::CDGOFC, ColumnFormat::Text, true},
    {&Txn::DSCOFC, ColumnFormat::Text, true},
    {&Txn::NMBEMP, ColumnFormat::Text, true},
    {&Txn::CDLEMP, ColumnFormat::Text, false},  // "N_12": 0 for a blank identity number
    {&Txn::DSCLUGTRB, ColumnFormat::Text, true},
    {&Txn::CDGRSI, ColumnFormat::Text, true},
    {&Txn::DSCRSI, ColumnFormat::Text, true},
    {&Txn::CDGCTR, ColumnFormat::Text, true},
    {&Txn::DSCCTR, ColumnFormat::Text, true},
    {&Txn::VLREVA, ColumnFormat::Text, true},  // blank in every data line
    {&Txn::FCHULTAUM, ColumnFormat::YearMonth, true},
    {&Txn::SLRMESACT, ColumnFormat::Amount, false},
    {&Txn::VLRASCLEA, ColumnFormat::Amount, false},
    {&Txn::VLRSLRTTL, ColumnFormat::Amount, false},
    {&Txn::IDFSLRITG, ColumnFormat::Text, true},
    {&Txn::VLRASCCMP, ColumnFormat::Amount, false},
    {&Txn::VLRASCVEH, ColumnFormat::Amount, false},
    {&Txn::CDGESCNIV, ColumnFormat::Text, true},  // an employee variable's value, as it stands
    {&Txn::PRCESCNIV, ColumnFormat::Percent, false},
    {&Txn::VLRMINESC, ColumnFormat::Amount, false},
    {&Txn::VLRMAXESC, ColumnFormat::Amount, false},
    {&Txn::GAI, ColumnFormat::Text, true},
    {&Txn::FCHNAC, ColumnFormat::Date, true},
    {&Txn::FCHING, ColumnFormat::Date, true},
    {&Txn::EDAEMP, ColumnFormat::YearsMonths, false},
    {&Txn::SRVEMP, ColumnFormat::YearsMonths, false},
    {&Txn::PEP, ColumnFormat::Text, true},
};

// Null means that the column has no rule, which the callers take as a separator: Text, and free to
// be blank.
const ColumnRule* ruleOf(const TxnColumn& column) {
  // By the column's place in the layout, so a reader's check costs no search.
  static const std::array<const ColumnRule*, kTxnColumns> byIndex = [] {
    // Starts as all nulls, so a layout column that matches no rule stays null.
    std::array<const ColumnRule*, kTxnColumns> rules{};
    const auto& layout = txnLayout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
      for (const ColumnRule& rule : kRules) {
        if (rule.member == layout[i].member) rules[i] = &rule;
      }
    }
    return rules;
  }();
  const auto& layout = txnLayout();
  // Only a reference into the layout itself has a usable index; a copy of a column is found by its
  // member in the search below.
  if (&column >= layout.data() && &column < layout.data() + layout.size()) {
    return byIndex[static_cast<std::size_t>(&column - layout.data())];
  }
  for (const ColumnRule& rule : kRules) {
    if (rule.member == column.member) return &rule;
  }
  return nullptr;
}

// False for empty text, so forms that admit a blank must test for it themselves, and a lone "-" or
// ".50" fails where digits are required.
bool digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool filledWith(std::string_view text, char c, std::size_t size) {
  return text.size() == size && text.find_first_not_of(c) == std::string_view::npos;
}

// Digits, a comma between groups of three when there are more than three.
bool groupedDigits(std::string_view text) {
  // Without a comma, digits of any number pass.
  if (text.find(',') == std::string_view::npos) return digits(text);
  const std::size_t first = text.find(',');
  if (first == 0 || first > 3 || !digits(text.substr(0, first))) return false;
  for (std::size_t at = first; at < text.size(); at += 4) {
    // The length is tested before the group is cut. "1,234" has its comma at 1 and 1 + 4 = 5 fits
    // its size; "1,23" fails, as 5 exceeds 4.
    if (text[at] != ',' || at + 4 > text.size() || !digits(text.substr(at + 1, 3))) return false;
  }
  return true;
}

}  // namespace

// Form only, not meaning: "20241399" passes as a Date.
bool inRunForm(ColumnFormat format, std::string_view v) {
  switch (format) {
    case ColumnFormat::Text:
      return true;
    case ColumnFormat::Sequence:
      return groupedDigits(v);
    case ColumnFormat::Amount:
      // One sign at most is taken off, so "--5" fails.
      return digits(v.starts_with('-') ? v.substr(1) : v);
    case ColumnFormat::Percent: {
      // These two have no point and would fail the test below.
      if (v == "0" || filledWith(v, '#', 6)) return true;
      const std::size_t point = v.find('.');
      // Exactly two decimals: in "80.00" the point is at 2 and 2 + 3 is the size, 5.
      return point != std::string_view::npos && point + 3 == v.size() &&
             digits(v.substr(0, point)) && digits(v.substr(point + 1));
    }
    case ColumnFormat::YearMonth:
      return v.empty() || (v.size() >= 3 && digits(v));
    case ColumnFormat::Date:
      return v.empty() || (v.size() == 8 && digits(v)) || filledWith(v, '#', 8);
    case ColumnFormat::YearsMonths: {
      // Also keeps both cuts below within the text. Each half is judged alone, so "##07" passes
      // and "#107" does not.
      if (v.size() != 4) return false;
      auto part = [](std::string_view p) { return digits(p) || p == "##"; };
      return part(v.substr(0, 2)) && part(v.substr(2, 2));
    }
  }
  return false;
}

namespace {

// Each phrase starts with its article because it must complete both "se espera ..." and "... no es
// ..." in formatFault.
const char* expected(ColumnFormat format) {
  switch (format) {
    case ColumnFormat::Text:
      return "un texto";
    case ColumnFormat::Sequence:
      return "un numero de secuencia (cifras, con una coma cada tres)";
    case ColumnFormat::Amount:
      return "un numero entero de miles (cifras, con - delante si es negativo)";
    case ColumnFormat::Percent:
      return "un porcentaje con dos decimales (como 80.00), 0 sin banda, o ######";
    case ColumnFormat::YearMonth:
      return "un ano y mes AAAAMM, o blancos sin fecha";
    case ColumnFormat::Date:
      return "una fecha AAAAMMDD, blancos sin fecha, o ########";
    case ColumnFormat::YearsMonths:
      return "anos y meses AAMM (## donde no caben)";
  }
  return "";
}

}  // namespace

ColumnFormat columnFormat(const TxnColumn& column) {
  const ColumnRule* rule = ruleOf(column);
  return rule != nullptr ? rule->format : ColumnFormat::Text;
}

bool mayBeBlank(const TxnColumn& column) {
  const ColumnRule* rule = ruleOf(column);
  return rule == nullptr || rule->mayBeBlank;
}

std::string formatFault(ColumnFormat format, std::string_view value) {
  if (inRunForm(format, value)) return {};
  // Reached only for forms that refuse a blank; quoting the value would show just an empty pair of
  // quotes.
  if (value.empty()) return fmt::format("esta en blanco; se espera {}", expected(format));
  return fmt::format("\"{}\" no es {}", value, expected(format));
}

}  // namespace dorka
