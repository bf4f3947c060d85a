/*
 * Draws a complete small payroll-like database from one seed and writes it to an engine.
 * Constructing a company runs the builder once: code pools come first, then the run parameters,
 * then the table rows, which take most of their references from those pools and parameters.
 * Nothing touches a database until load, which draws no numbers and replays the stored rows, so
 * one company can fill several engines. One generator feeds each choice in turn, so adding,
 * removing or reordering a draw changes everything drawn after it for the same seed.
 */
#include "tests/support/random_company.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "suite/tables.h"

namespace dorka::testing {

namespace {

using suite::EngineKind;
using suite::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// splitmix64: the same numbers for the same seed on every platform and library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x1234567) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives a number from 0 to n - 1. For n = 0 it returns 0 without advancing the generator.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  // Uses up one draw whatever the percentage, so changing a percentage alone does not shift the
  // draws that follow, unless the branch taken draws too.
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    // The list must not be empty: below(0) gives 0, and items[0] would then be read out of bounds.
    // The result is a reference into the list.
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count) {
  // Each round takes one byte and then the continuation bytes (10xxxxxx) behind it, so a character
  // is never split. One character of "Ñu" (C3 91 75) takes C3, then 91, and stops before 75.
  // Invalid UTF-8 passes through too: in FF FE neither is a continuation byte, so they count as
  // two characters.
  std::size_t bytes = 0, characters = 0;
  while (bytes < text.size() && characters < count) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
      ++bytes;
    }
    ++characters;
  }
  return std::string(text.substr(0, bytes));
}

// Removes spaces only; tabs and line breaks at the end stay.
std::string trimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The piece must not be empty, or the loop would not end. The loop counts bytes and the cut counts
// characters, so with a multi-byte piece `characters` is an upper bound: "Descripción muy larga "
// has 23 bytes and 22 characters, and a request for 46 stops after two pieces with 44.
std::string repeated(std::string_view piece, std::size_t characters) {
  std::string out;
  while (out.size() < characters) out += piece;
  return firstCharacters(out, characters);
}

// Codes that reach SQL: quotes, comment marks, statement separators, backslashes, blanks,
// characters outside Windows-1252, control characters.
const std::vector<std::string> kHostileCodes = {"'",
                                                "''",
                                                "';",
                                                "--",
                                                "-- x",
                                                "; DROP TABLE EMP; --",
                                                "\\",
                                                "\\'",
                                                "%",
                                                "_",
                                                "\"",
                                                "' OR '1'='1",
                                                " A",
                                                "A ",
                                                "",
                                                "  ",
                                                "\xc3\x91u" /* Ñu */,
                                                "\xe2\x82\xac\xe2\x82\xac" /* €€ */,
                                                "\xe6\x97\xa5\xe6\x9c\xac",
                                                "\t1",
                                                "a\nb",
                                                "\xf0\x9f\x98\x80",
                                                "A\x01",
                                                "\xc2\x85",
                                                "x'; DELETE FROM RSI; --"};
// What only SQLite can hold in a code: NUL, invalid UTF-8.
const std::vector<std::string> kSqliteOnlyCodes = {std::string("\0", 1), std::string("a\0b", 3),
                                                   "\xff\xfe", "\xc3"};

// Valid UTF-8 throughout, so both engines can hold these. Some literals are split after a hex
// escape because the escape would otherwise swallow the next letters: "\x7f" followed directly by
// "del" would read d and e as more hex digits.
const std::vector<std::string> kHostileTexts = {
    "Tab\there",
    "Line\r\nbreak",
    "\x7f"
    "del",
    "C1 \xc2\x85 and \xc2\x9f",
    "\xce\xa9mega",
    "\xe2\x82\xac"
    "uro \xc5\x93 \xc5\xb8",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
    "\xf0\x9f\x98\x80 emoji",
    "e\xcc\x81 combining",
    "\xef\xbb\xbf"
    "bom",
    "sep\xe2\x80\xa8line",
    "' OR 1=1 --",
    "N\xc3\xba\xc3\xb1"
    "ez",
    "   ",
    " leading",
    "trailing   ",
};
// The first text needs its explicit length of 10, since a plain literal would end at the NUL. The
// others are bytes that do not form UTF-8: stray bytes, a lead byte with nothing behind it, and an
// encoded surrogate.
const std::vector<std::string> kSqliteOnlyTexts = {
    std::string("nul\0inside", 10), "\xff\xfe bad utf8", "cut \xc3", "\xed\xa0\x80 surrogate"};

const std::vector<std::string> kIdentities = {"1234567",
                                              "0",
                                              "999999999999",
                                              "9999999999999",
                                              "99999999999999999999",
                                              "abc",
                                              "12abc",
                                              "-5",
                                              "12.5",
                                              "0.5",
                                              "1e10",
                                              "  42",
                                              "42  ",
                                              "\xd9\xa3\xd9\xa4" /* Arabic-Indic digits */,
                                              "",
                                              "+7",
                                              ".5",
                                              "1.2.3",
                                              "--1",
                                              "2.5",
                                              "-0.4"};

// Values for EMV's last column, which is text: some read as whole levels, some as fractions, some
// only up to a point ("5  x"), and some not at all.
const std::vector<std::string> kLevelTexts = {"7",
                                              "3",
                                              "0",
                                              "",
                                              "NaN",
                                              "inf",
                                              "1e3",
                                              "-3",
                                              "3.5",
                                              "99999999999999999999999",
                                              "  5",
                                              "5  x",
                                              "\xd9\xa7",
                                              "7\n",
                                              "'; DROP",
                                              "1.",
                                              ".",
                                              "-",
                                              "10.0000000001"};

// SQLite has no date type and keeps these as plain text, so impossible days such as 2023-02-29 sit
// beside real ones.
const std::vector<std::string> kSqliteDates = {
    "2024-13-01",          "2024-02-30",  "garbage",        "",           "0000-01-01",
    "-001-01-01",          "10000-01-01", "99999999-12-31", "2024-1-1",   " 2024-01-01",
    "2024-01-01 12:00:00", "0001-01-01",  "9999-12-31",     "2024-02-29", "2023-02-29"};
// PostgreSQL checks dates as they arrive, so each entry must be one it accepts; 5874897 is the
// last year its date type holds.
const std::vector<std::string> kPostgresDates = {"4713-01-01 BC", "0001-01-01 BC", "0001-01-01",
                                                 "9999-12-31",    "10000-01-01",   "5874897-12-31",
                                                 "infinity",      "-infinity",     "2024-02-29"};
const std::vector<std::string> kPortableDates = {"0001-01-01", "9999-12-31", "10000-01-01",
                                                 "2024-02-29", "1900-03-01", "2026-12-31"};

// Covers the edges of a double: the smallest subnormal (5e-324), negative zero, amounts whose sum
// or product can overflow, and 1e15 + 0.25, which a double still holds exactly.
const std::vector<double> kSalaries = {
    0,          -1234567.89, 1e300,       -1e300,         1e-300, 5e-324, -0.0,
    999999.995, 0.5,         1e15 + 0.25, 123456789012.5, kInf,   -kInf,  kNaN};
const std::vector<double> kFactors = {30, 1, 0, -1, 0.5, 1e308, 1e-308, kInf, kNaN, 3};
const std::vector<double> kPercents = {25, 0, -100, 1e300, 12.345, kInf, kNaN};
const std::vector<double> kBandLimits = {625000, 937500, 0,    -5,    999999,
                                         1e300,  1e-5,   kInf, -kInf, kNaN};
// Holds both 0 and -0.0, which count as the same key in add, so a band table with strict keys gets
// at most one of them.
const std::vector<double> kLevels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3.5, -0.0, 1e20, kInf, kNaN};

}  // namespace

// Builds one company; friend of RandomCompany.
class RandomCompanyBuilder {
 public:
  RandomCompanyBuilder(RandomCompany& company, const RandomCompanyOptions& options)
      : c_(company), rng_(options.seed), engine_(options.engine), portable_(options.portable) {
    // The random draw stands last in each condition, here and in the later engine tests, so a
    // portable company skips it on both engines. One seed therefore gives the same portable
    // company for SQLite and PostgreSQL; moving a draw in front of the test would break that.
    c_.looseTables_ = sqlite() && !portable_ && rng_.chance(25);
    // Reads looseTables_, so it must come after it. Loose tables have no constraint against NULL
    // codes, and load lifts the one on PostgreSQL.
    nullableCodes_ = c_.looseTables_ || (!sqlite() && !portable_ && rng_.chance(40));
  }

  void build() {
    // The ordinary codes lead each pool, and plainCode and the parameters count on that order. The
    // number is the column width in characters.
    rsi_ = codePool(20, {"01", "02", "10", "9"});
    are_ = codePool(20, {"A1", "ADM", "LONGAREA", "A"});
    cco_ = codePool(20, {"CC1", "CC02", "CENTRO-DE-COSTO-LARGO"});
    ofi_ = codePool(20, {"OF1", "OFICIO-CON-CODIGO-15"});
    ctb_ = codePool(4, {"IND", "FIJO", "OBRA1"});
    tnm_ = codePool(4, {"MENS", "QUIN", "DIA"});
    salaryTypes_ = codePool(20, {"ORD", "INT"});
    variables_ = codePool(20, {"NIVEL", "HAY"});
    levelTables_ = codePool(2, {"01", "02"});
    associations_ = codePool(4, {"LEAS", "PCAM", "SVEH"});
    concepts_ = codePool(4, {"0001", "0010", "0030"});

    // Must follow the pools it picks from and precede the ASCP rows and the employees, which loop
    // over the pairs and variables chosen here.
    parameters();
    systemVariables();
    codeTable("RSI", rsi_, [&](const std::string& code) { return row({code, text()}); });
    codeTable("ARE", are_, [&](const std::string& code) { return row({code, text()}); });
    codeTable("CCO", cco_, [&](const std::string& code) { return row({code, text(), text()}); });
    codeTable("OFI", ofi_, [&](const std::string& code) {
      return row({rng_.chance(85) ? std::string() : code4("G1"), code, text()});
    });
    codeTable("CTB", ctb_, [&](const std::string& code) { return row({code, text()}); });
    codeTable("TNM", tnm_, [&](const std::string& code) {
      return row({code, text(), real(kFactors, 30), real(kFactors, 1), real(kFactors, 30)});
    });
    codeTable("VEP", variables_, [&](const std::string& code) { return row({code, text()}); });
    codeTable("ASO", associations_, [&](const std::string& code) { return row({code, text()}); });
    // Two of the five pairs may be equal; add then keeps one row, except in loose tables.
    for (const auto& [association, conceptCode] : c_.parameters_.pairs) {
      if (rng_.chance(70)) add("ASCP", {association, conceptCode, text()}, {0, 1});
    }
    bands();
    employees();
  }

 private:
  bool sqlite() const { return engine_ == EngineKind::SQLite; }

  // Gives the lambdas in build a return type, which a bare braced list cannot. The elements of a
  // braced list are evaluated left to right, so the draws inside one row keep a fixed order.
  std::vector<Value> row(std::vector<Value> values) { return values; }

  // Rows of a table keyed by its code; a key the engine would see as a duplicate is skipped
  // (tables without constraints take it, and sometimes get a copy of a row as well).
  template <class MakeRow>
  void codeTable(const char* table, const std::vector<std::string>& codes, MakeRow makeRow) {
    for (const std::string& code : codes) {
      // A skipped code stays in its pool, so employees can refer to a code that has no row in its
      // table.
      if (!rng_.chance(80)) continue;
      add(table, makeRow(code), keyColumns(table));
      // The second row shares the key, but makeRow draws its other columns afresh, so the two can
      // differ in their descriptions.
      if (c_.looseTables_ && rng_.chance(10)) add(table, makeRow(code), keyColumns(table));
    }
  }

  // These are positions in the row, so the values a caller builds must stand in the column order
  // of the table's definition.
  static std::vector<int> keyColumns(const char* table) {
    return suite::tableDef(table).primaryKey;
  }

  // Adds a row unless its key (trailing blanks ignored, NaN equal to NaN) is already there.
  void add(const std::string& table, std::vector<Value> values, const std::vector<int>& key) {
    // Builds one text from the key columns to compare rows by. With loose tables the check is off
    // and repeats go through.
    if (!c_.looseTables_ && !key.empty()) {
      std::string signature;
      for (int column : key) {
        const Value& v = values[column];
        if (const auto* s = std::get_if<std::string>(&v)) {
          // The leading letter keeps types apart: the text "5" becomes "s5" and the number 5
          // becomes "d5".
          signature += "s" + trimmedRight(*s);
        } else if (const auto* d = std::get_if<double>(&v)) {
          // NaN is unequal to itself, so it gets a fixed word. Adding 0.0 turns -0.0 into 0.0,
          // which would otherwise print as "-0" and pass as a different key.
          signature += std::isnan(*d) ? std::string("nan") : fmt::format("d{}", *d + 0.0);
        } else {
          signature += "null";
        }
        // Marks where a column ends. Without it the keys ("a", "sb") and ("as", "b") would both
        // read "sassb", and the second row would be lost.
        signature += '\x1f';
      }
      // A repeated key drops the row silently, so the first one wins; the numbers drawn for it are
      // spent all the same.
      if (!keys_[table].insert(signature).second) return;
    }
    c_.rows_.push_back({table, std::move(values)});
  }

  // A code for a column of `width` characters: the engine must be able to hold it.
  std::string fitCode(std::string code, int width) const {
    // Only a non-portable SQLite company keeps codes longer than their column. Elsewhere "OBRA1"
    // in a width of 4 becomes "OBRA", and a portable company is cut on SQLite as well so that both
    // engines hold the same code.
    if (!sqlite() || portable_) code = firstCharacters(code, static_cast<std::size_t>(width));
    return code;
  }
  std::string code4(const char* code) const { return fitCode(code, 4); }

  // The table's ordinary codes plus a few hostile ones.
  std::vector<std::string> codePool(int width, std::vector<std::string> ordinary) {
    std::vector<std::string> pool;
    for (std::string& code : ordinary) pool.push_back(fitCode(std::move(code), width));
    // One to three hostile codes. They may repeat each other or become equal once cut to the
    // width; add sorts that out when rows are made.
    const std::size_t hostile = 1 + rng_.below(3);
    for (std::size_t i = 0; i < hostile; ++i) {
      std::string code = rng_.pick(kHostileCodes);
      if (sqlite() && !portable_ && rng_.chance(15)) code = rng_.pick(kSqliteOnlyCodes);
      // Gives 25 to 64 characters, longer than the widest code column used here (20), so the code
      // is either cut or, on SQLite, stored overlong.
      if (rng_.chance(10)) code = repeated("Codigo'Largo;-- ", 25 + rng_.below(40));
      pool.push_back(fitCode(std::move(code), width));
    }
    return pool;
  }

  // A code of the pool, or now and then one that no table holds (or NULL where allowed).
  Value code(const std::vector<std::string>& pool, int width, bool keyColumn = false) {
    if (!keyColumn && nullableCodes_ && rng_.chance(8)) return std::monostate{};
    // The list is raw and has to be fitted here, while codes from the pool were fitted when it was
    // built. The width passed must therefore be the one the pool was made with.
    if (rng_.chance(10)) return fitCode(rng_.pick(kHostileCodes), width);
    return rng_.pick(pool);
  }

  Value text() {
    // One roll split into bands: 10% NULL, 5% empty, 10% long, 25% hostile and 50% ordinary.
    const std::size_t roll = rng_.below(100);
    if (roll < 10) return std::monostate{};
    if (roll < 15) return std::string();
    // 31 to 3030 characters. Unlike codes, descriptions are not cut to a width.
    if (roll < 25) return repeated("Descripci\xc3\xb3n muy larga ", 31 + rng_.below(3000));
    if (roll < 50) {
      if (sqlite() && !portable_ && rng_.chance(20)) return rng_.pick(kSqliteOnlyTexts);
      return rng_.pick(kHostileTexts);
    }
    return fmt::format("Texto {}", rng_.below(1000));
  }

  Value real(const std::vector<double>& hostile, double ordinary) {
    // 8% NULL, 32% from the hostile list, 60% the ordinary value.
    const std::size_t roll = rng_.below(100);
    if (roll < 8) return std::monostate{};
    if (roll < 40) {
      const double value = rng_.pick(hostile);
      // SQLite stores NaN as NULL while PostgreSQL keeps it, so a portable company takes the
      // ordinary value. Infinities stay, since both engines hold them.
      if (std::isnan(value) && portable_) return ordinary;
      return value;
    }
    return ordinary;
  }

  // `ordered`: a salary-history date, which the engines order as they store it. SQLite orders
  // its text, so a year of five digits would come before 2024 there and after it on PostgreSQL:
  // a portable company keeps those to the other date columns.
  Value date(int fromYear, int toYear, bool ordered = false) {
    // 10% NULL, 20% a special date, 70% an ordinary one.
    const std::size_t roll = rng_.below(100);
    if (roll < 10) return std::monostate{};
    if (roll < 30) {
      if (portable_ && ordered) return std::string("2024-02-29");
      if (portable_) return rng_.pick(kPortableDates);
      return rng_.pick(sqlite() ? kSqliteDates : kPostgresDates);
    }
    // Both years are included: 1940 to 2005 gives below(66), that is 0 to 65. Days stop at 28 so
    // that the date exists in each month.
    const int year = fromYear + static_cast<int>(rng_.below(toYear - fromYear + 1));
    return fmt::format("{:04}-{:02}-{:02}", year, 1 + rng_.below(12), 1 + rng_.below(28));
  }

  std::string plainCode(const std::vector<std::string>& pool) {
    // Three times in four takes one of the first two codes, which codePool fills with ordinary
    // ones, so that most runs name codes likely to have rows.
    return rng_.chance(75) ? pool[rng_.below(std::min<std::size_t>(pool.size(), 2))]
                           : rng_.pick(pool);
  }

  void parameters() {
    RandomParameters& p = c_.parameters_;
    static const std::vector<std::string> kFrom = {"", " ", "0", "'"};
    static const std::vector<std::string> kTo = {"~~", "\xc3\xbf\xc3\xbf", "zz", "ZZ"};
    if (rng_.chance(80)) {
      p.from = rng_.pick(kFrom);
      p.to = rng_.pick(kTo);
    } else {  // exactly one union relation, hostile or not
      // Taken from the whole pool, so the single value may be hostile or a code whose row was
      // skipped.
      p.from = p.to = rng_.pick(rsi_);
    }
    // PostgreSQL text cannot hold a NUL, so only a non-portable SQLite run gets one. The explicit
    // length keeps it from becoming an empty string.
    if (sqlite() && !portable_ && rng_.chance(5)) p.from = std::string("\0", 1);
    p.levelTable = plainCode(levelTables_);
    p.levelVariable = plainCode(variables_);
    // Index 1 is the second ordinary code of the pool. The result may equal levelVariable;
    // employees copes with that.
    p.hayVariable = rng_.chance(50) ? variables_[1] : rng_.pick(variables_);
    const Value workplace = text();
    // The parameter is a plain string with no room for NULL, so a NULL draw becomes a fixed name.
    p.workplace = std::holds_alternative<std::string>(workplace) ? std::get<std::string>(workplace)
                                                                 : std::string("Planta");
    for (auto& pair : p.pairs) {
      pair = {rng_.chance(20) ? std::string() : plainCode(associations_), plainCode(concepts_)};
    }
    static const std::vector<std::uint16_t> kFirst = {1, 0, 65535, 65534, 1234};
    // The listed values include both ends of the 16-bit range; the other branch covers the whole
    // range, 0 to 65535, so the cast loses nothing.
    p.first = rng_.chance(60) ? rng_.pick(kFirst) : static_cast<std::uint16_t>(rng_.below(65536));
    static const std::vector<std::string> kCutoffs = {"2026-12-31", "0001-01-01", "9999-12-31",
                                                      "2024-02-29", "1950-06-15"};
    p.cutoff = rng_.pick(kCutoffs);
    p.headers = rng_.chance(30);
  }

  void systemVariables() {
    // No row in 5% of companies, two in 9.5% and one in the rest. The rows go straight to rows_
    // and skip the key check in add, so two rows stay two whatever they hold.
    const std::size_t rows = rng_.chance(5) ? 0 : (rng_.chance(10) ? 2 : 1);
    for (std::size_t i = 0; i < rows; ++i) {
      c_.rows_.push_back({"VSY", {real(kPercents, 25), code(salaryTypes_, 20)}});
    }
  }

  void bands() {
    for (const std::string& table : levelTables_) {
      if (!rng_.chance(70)) continue;
      for (double level : kLevels) {
        if (!rng_.chance(60)) continue;
        // The level is part of the key and SQLite would turn NaN into NULL, so a portable company
        // leaves that band out.
        if (std::isnan(level) && portable_) continue;
        // Ordinary limits grow with the level: level 5 gives 750000 and 1300000. An infinite or
        // NaN level carries over into them.
        add("TIM",
            {table, level, text(), real(kBandLimits, 500000 + 50000 * level),
             real(kBandLimits, 800000 + 100000 * level)},
            {0, 1});
      }
    }
  }

  void employees() {
    // 3 to 16 employees. The number matches the EMP rows: the counter at the front keeps codes
    // distinct, the cut to 20 characters leaves it whole, and repeats occur only in loose tables,
    // where add keeps them.
    const std::size_t count = 3 + rng_.below(14);
    c_.employees_ = count;
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < count; ++i) {
      std::string employee = fmt::format("E{:03}", i);
      if (rng_.chance(25)) employee += rng_.pick(kHostileCodes);
      if (rng_.chance(5)) employee += repeated("-mas-largo-que-veinte", 30);
      employee = fitCode(employee, 20);
      // Two EMP rows then share a code, and the history, ASE and EMV rows made in both rounds
      // belong to that same code.
      if (c_.looseTables_ && !codes.empty() && rng_.chance(10)) employee = rng_.pick(codes);
      codes.push_back(employee);

      // The repeated empty entries are weights: five picks in eight give an empty status.
      static const std::vector<std::string> kStatus = {"", "", "", "", "", "R", " ", "'"};
      Value status = fitCode(rng_.pick(kStatus), 1);
      if (nullableCodes_ && rng_.chance(5)) status = std::monostate{};
      Value identity = fitCode(rng_.pick(kIdentities), 20);
      if (nullableCodes_ && rng_.chance(5)) identity = std::monostate{};

      // The values follow the column order of EMP. Its references to other tables are drawn
      // independently of which rows exist, so some lead nowhere.
      add("EMP",
          {employee, text(), text(), code(rsi_, 20), status, code(are_, 20), code(cco_, 20),
           code(ofi_, 20), identity, code(ctb_, 4), code(tnm_, 4), code(salaryTypes_, 20),
           date(1940, 2005), date(1970, 2026), date(1990, 2026)},
          {0});

      // Up to three rows, fewer when dates collide: two NULL dates that both become 2020-01-01
      // share a key, and only the first is kept.
      const std::size_t history = rng_.below(4);
      for (std::size_t h = 0; h < history; ++h) {
        Value when = date(2000, 2026, true);
        // Only SQLite admits a salary-history row without a date.
        if ((!sqlite() || portable_) && std::holds_alternative<std::monostate>(when)) {
          when = "2020-01-01";
        }
        add("HSL", {employee, when, real(kSalaries, 1000000.0 + 12345.67 * rng_.below(9000))},
            {0, 1});
      }
      for (const auto& [association, conceptCode] : c_.parameters_.pairs) {
        if (!rng_.chance(50)) continue;
        add("ASE", {employee, association, conceptCode, real(kSalaries, 100000.0 * rng_.below(30))},
            {0, 1, 2});
      }
      // If both parameters name the same variable, the second round repeats the key; add drops it,
      // while loose tables keep two values for one variable.
      for (const std::string* variable :
           {&c_.parameters_.levelVariable, &c_.parameters_.hayVariable}) {
        if (!rng_.chance(75)) continue;
        Value value = rng_.pick(kLevelTexts);
        if (rng_.chance(10)) value = text();
        add("EMV", {employee, *variable, value}, {0, 1});
      }
    }
    // Comes after the employees because the statements aim at row numbers up to their count.
    if (sqlite() && !portable_) rawValues(count);
  }

  // Values only SQL can put in a SQLite column: integers and blobs where texts belong, texts
  // where reals belong, reals beyond the double range. None touches a key column.
  void rawValues(std::size_t employees) {
    // The braces take a rowid. The values stand in the SQL as literals so that SQLite itself works
    // them out: 1e308 * 10 becomes infinity, and 12345678901234567890, too big for a 64-bit
    // integer, becomes a real.
    static const std::vector<std::string> kStatements = {
        "UPDATE EMP SET CEDULA = 123456789012345678 WHERE rowid = {}",
        "UPDATE EMP SET CEDULA = -9223372036854775808 WHERE rowid = {}",
        "UPDATE EMP SET F_NACIMIENTO = 20240101 WHERE rowid = {}",
        "UPDATE EMP SET F_INGRESO = 2.5e3 WHERE rowid = {}",
        "UPDATE EMP SET APELLIDO = x'00ff41' WHERE rowid = {}",
        "UPDATE EMP SET NOMBRE = x'' WHERE rowid = {}",
        "UPDATE EMP SET F_ULT_AUMENTO = x'323032342d30312d3031' WHERE rowid = {}",
        "UPDATE HSL SET SALARIO = 'abc' WHERE rowid = {}",
        "UPDATE HSL SET SALARIO = '1e999' WHERE rowid = {}",
        "UPDATE HSL SET SALARIO = 1e308 * 10 WHERE rowid = {}",
        "UPDATE TIM SET MAXIMO = x'0102' WHERE rowid = {}",
        "UPDATE TIM SET MINIMO = '12abc' WHERE rowid = {}",
        "UPDATE VSY SET PCT_INTEGRAL = 9223372036854775807 WHERE rowid = {}",
        "UPDATE TNM SET FACTOR_DIV1 = -9223372036854775808 WHERE rowid = {}",
        "UPDATE EMV SET VALOR = 1e308 * 10 WHERE rowid = {}",
        "UPDATE EMV SET VALOR = 12345678901234567890 WHERE rowid = {}",
        "UPDATE ASE SET VALOR = 'NaN' WHERE rowid = {}",
    };
    // Used only with loose tables, which have no NOT NULL constraint to refuse them.
    static const std::vector<std::string> kNulls = {
        "UPDATE EMP SET ESTADO = NULL WHERE rowid = {}",
        "UPDATE EMP SET AREA = NULL, CCOSTO = NULL, OFICIO = NULL WHERE rowid = {}",
        "UPDATE EMP SET TIPO_NOMINA = NULL, TIPO_SALARIO = NULL WHERE rowid = {}",
        "UPDATE VSY SET TIPO_INTEGRAL = NULL WHERE rowid = {}",
    };
    const std::size_t count = rng_.below(6);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& statement =
          c_.looseTables_ && rng_.chance(30) ? rng_.pick(kNulls) : rng_.pick(kStatements);
      // The pattern is chosen at run time, so fmt::runtime is needed in place of the compile-time
      // check. Rowids run from 1 to the number of employees; a table with fewer rows, such as VSY
      // with two at most, may have no such row, and the statement then changes nothing.
      c_.rawStatements_.push_back(fmt::format(fmt::runtime(statement), 1 + rng_.below(employees)));
    }
  }

  RandomCompany& c_;
  Rng rng_;
  EngineKind engine_;
  bool portable_;
  bool nullableCodes_ = false;
  // Key signatures already taken, by table; stays empty for loose tables.
  std::map<std::string, std::set<std::string>> keys_;
  std::vector<std::string> rsi_, are_, cco_, ofi_, ctb_, tnm_, salaryTypes_, variables_,
      levelTables_, associations_, concepts_;
};

RandomCompany::RandomCompany(const RandomCompanyOptions& options) : options_(options) {
  // Runs in the constructor body, when the company's members exist and can be filled. The builder,
  // with its pools and key sets, is gone once build returns.
  RandomCompanyBuilder(*this, options).build();
}

void RandomCompany::load(suite::Engine& engine) const {
  // A test database needs no durability; one transaction holds the tables and the rows.
  if (engine.kind() == EngineKind::SQLite) engine.run("PRAGMA synchronous = OFF");
  engine.beginWrite();
  if (looseTables_) {
    // Columns get a name and no type, so SQLite applies no conversion and stores each value as it
    // was given. Without keys, repeated rows and NULL codes are accepted.
    std::string ddl;
    for (const suite::TableDef& def : suite::allTables()) {
      std::string columns;
      for (const suite::ColumnDef& column : def.columns) {
        columns += (columns.empty() ? "" : ", ") + std::string(column.name);
      }
      ddl += fmt::format("CREATE TABLE {} ({});\n", def.name, columns);
    }
    engine.run(ddl);
  } else {
    suite::createSchema(engine);
    if (engine.kind() == EngineKind::PostgreSQL && !options_.portable) {
      // Codes outside the keys may be NULL, as in a database whose tables someone else made.
      for (const suite::TableDef& def : suite::allTables()) {
        // Key columns are passed over because PostgreSQL does not let a primary key column accept
        // NULL. The constraint is lifted whether or not this company drew NULL codes.
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
          const bool key = std::find(def.primaryKey.begin(), def.primaryKey.end(),
                                     static_cast<int>(i)) != def.primaryKey.end();
          if (def.columns[i].kind == suite::ColumnKind::Code && !key) {
            engine.run(fmt::format("ALTER TABLE {} ALTER COLUMN {} DROP NOT NULL", def.name,
                                   def.columns[i].name));
          }
        }
      }
    }
  }
  {
    // One writer per table stays open through the loop, since the rows of EMP, HSL, ASE and EMV
    // alternate from employee to employee. A table without rows gets no writer. The block destroys
    // the writers before the raw statements run.
    std::map<std::string, std::unique_ptr<suite::TableWriter>> writers;
    for (const Row& row : rows_) {
      auto& writer = writers[row.table];
      if (!writer) {
        writer = std::make_unique<suite::TableWriter>(engine, suite::tableDef(row.table.c_str()));
      }
      writer->insert(row.values);
    }
    // Has to happen before the raw statements, which update rows by number and need them in place.
    for (auto& [table, writer] : writers) writer->finish();
  }
  for (const std::string& statement : rawStatements_) engine.run(statement);
  engine.commit();
}

// Names the options that rebuild the same company, for example "seed 3 (PostgreSQL, portable
// values)". Loose tables follow from the seed and are mentioned only to help the reader.
std::string RandomCompany::describe() const {
  return fmt::format("seed {} ({}{}{})", options_.seed,
                     options_.engine == EngineKind::SQLite ? "SQLite" : "PostgreSQL",
                     looseTables_ ? ", tables without types or constraints" : "",
                     options_.portable ? ", portable values" : "");
}

}  // namespace dorka::testing
