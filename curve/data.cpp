/*
 * Turns salary lines, one at a time, into salaries and bands per level. The collector's add()
 * either rejects a line with a reason or files its numbers under the level's shortest label in a
 * draft map. finish() settles each level's main band, orders the levels by value and hands the
 * result over; until then a level's bandMin, bandMax and otherBands hold no result.
 */
#include "curve/data.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

#include "generate/number_text.h"

namespace dorka::curve {

// At least one digit is needed, so "", "-" and "." fail while "5." and ".5" pass; a second point
// falls to the last branch and fails.
bool isPlainNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bool digit = false;
  bool point = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

std::string levelLabel(std::string_view text) {
  return isPlainNumber(text) ? readNumber(text).toText() : std::string(text);
}

const CurveColumns& curveColumns() {
  static const CurveColumns columns;
  return columns;
}

namespace {

std::string_view trimmed(const LineText& record, const TxnColumn& column) {
  std::string_view text = record.column(column);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The month ("YYYYMM") of a hire date ("YYYYMMDD") or of a last raise ("YYYYMM"); empty when
// the column holds neither.
std::string_view monthOf(std::string_view text) {
  if ((text.size() != 8 && text.size() != 6) || !allDigits(text)) return {};
  return text.substr(0, 6);
}

}  // namespace

// Bands are matched by exact equality of both ends. The three per-employee vectors grow together,
// so that index i means the same employee in each.
void CurveLevel::add(double salary, double ownMin, double ownMax, std::uint32_t row) {
  auto known = std::find_if(bands.begin(), bands.end(), [&](const LevelBand& band) {
    return band.min == ownMin && band.max == ownMax;
  });
  if (known == bands.end()) known = bands.insert(bands.end(), LevelBand{ownMin, ownMax, 0});
  ++known->lines;
  salaries.push_back(salary);
  bandOf.push_back(static_cast<std::uint32_t>(known - bands.begin()));
  rows.push_back(row);
}

void CurveLevel::settleBand() {
  if (bands.empty()) return;
  auto most = bands.begin();
  for (auto it = bands.begin(); it != bands.end(); ++it) {
    // Strictly greater keeps the first band met on a tie: with 3, 5 and 5 lines the second band
    // wins, and otherBands becomes 13 - 5 = 8.
    if (it->lines > most->lines) most = it;
  }
  bandMin = most->min;
  bandMax = most->max;
  otherBands = employees() - most->lines;
}

std::size_t CurveData::employees() const {
  std::size_t count = 0;
  for (const CurveLevel& level : levels) count += level.employees();
  return count;
}

std::size_t CurveData::unplacedTotal() const {
  return unplacedCounts[0] + unplacedCounts[1] + unplacedCounts[2];
}

std::size_t CurveData::unplacedFor(UnplacedReason reason) const {
  return unplacedCounts[static_cast<int>(reason)];
}

struct CurveCollector::Drafts {
  std::map<std::string, CurveLevel, std::less<>> byLabel;  // by the level's shortest text
  std::uint32_t rows = 0;                                  // data lines met
};

CurveCollector::CurveCollector() : drafts_(std::make_unique<Drafts>()) {}
CurveCollector::~CurveCollector() = default;

void CurveCollector::add(const std::string& file, const SalaryLine& line) {
  if (!line.inFigures()) return;
  // Only the last name is compared, so the lines of a file must come together for it to be listed
  // once.
  if (data_.files.empty() || data_.files.back() != file) data_.files.push_back(file);
  // The rank is taken before any rejection, so unplaced lines use up a rank too and the ranks kept
  // in a level can have gaps. The counter stops at its maximum instead of wrapping to 0.
  const std::uint32_t row = drafts_->rows;
  if (drafts_->rows < std::numeric_limits<std::uint32_t>::max()) ++drafts_->rows;
  const LineText& record = line.record;
  const CurveColumns& columns = curveColumns();
  for (const std::string_view month :
       {monthOf(trimmed(record, columns.hire)), monthOf(trimmed(record, columns.raise))}) {
    // Both months are empty or six digits, so comparing the text compares the time, and an empty
    // one never wins.
    if (month > data_.latestMonth) data_.latestMonth = std::string(month);
  }
  const std::string_view levelText = trimmed(record, columns.level);
  const double bandMax = readDouble(trimmed(record, columns.bandMax));
  auto unplaced = [&](UnplacedReason reason) {
    ++data_.unplacedCounts[static_cast<int>(reason)];
    if (data_.unplaced.size() < kUnplacedKept)
      data_.unplaced.push_back({file, line.number, reason});
  };
  if (levelText.empty()) return unplaced(UnplacedReason::NoLevel);
  if (!isPlainNumber(levelText)) return unplaced(UnplacedReason::LevelNotNumber);
  // Written as a negation so that NaN is refused too; positionPercent() divides by this maximum.
  if (!(bandMax > 0)) return unplaced(UnplacedReason::NoBand);
  const double bandMin = readDouble(trimmed(record, columns.bandMin));
  const double salary = readDouble(trimmed(record, columns.salary));

  // Most lines write the level in its shortest form already; only others are rewritten.
  auto found = drafts_->byLabel.find(levelText);
  if (found == drafts_->byLabel.end()) {
    // "07" misses the first lookup, becomes "7" and joins the level already under that key, if
    // there is one.
    const std::string label = levelLabel(levelText);
    found = drafts_->byLabel.find(label);
    if (found == drafts_->byLabel.end()) {
      found = drafts_->byLabel.emplace(label, CurveLevel{}).first;
      found->second.label = label;
      found->second.value = readDouble(levelText);
    }
  }
  found->second.add(salary, bandMin, bandMax, row);
}

CurveData CurveCollector::finish() {
  CurveData data = std::move(data_);
  // Moving copies the plain array of counts, so without this reset they would carry over into the
  // next curve.
  data_ = CurveData{};
  for (auto& [label, level] : drafts_->byLabel) {
    level.settleBand();
    data.levels.push_back(std::move(level));
  }
  drafts_->byLabel.clear();
  drafts_->rows = 0;
  // The map is in text order, where "10" comes before "7"; the curve needs the order by value.
  std::sort(data.levels.begin(), data.levels.end(),
            [](const CurveLevel& a, const CurveLevel& b) { return a.value < b.value; });
  return data;
}

CurveData collectCurve(const std::vector<SalaryFile>& files) {
  CurveCollector collector;
  for (const SalaryFile& file : files) {
    for (const SalaryLine& line : file.lines) collector.add(file.path, line);
  }
  return collector.finish();
}

const char* describe(UnplacedReason reason) {
  switch (reason) {
    case UnplacedReason::NoLevel:
      return "sin nivel";
    case UnplacedReason::LevelNotNumber:
      return "nivel no numerico";
    case UnplacedReason::NoBand:
      return "sin banda (maximo 0)";
  }
  return "";
}

}  // namespace dorka::curve
