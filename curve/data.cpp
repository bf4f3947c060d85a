#include "curve/data.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "generate/number_text.h"

namespace dorka::curve {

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

namespace {

struct LevelDraft {
  CurveLevel level;
  // Bands in the order met, with their line counts.
  std::vector<std::pair<std::pair<double, double>, std::size_t>> bands;
};

void settleBand(LevelDraft& draft) {
  auto most = draft.bands.begin();
  for (auto it = draft.bands.begin(); it != draft.bands.end(); ++it) {
    if (it->second > most->second) most = it;
  }
  draft.level.bandMin = most->first.first;
  draft.level.bandMax = most->first.second;
  draft.level.otherBands = draft.level.points.size() - most->second;
}

}  // namespace

std::size_t CurveData::employees() const {
  std::size_t count = 0;
  for (const CurveLevel& level : levels) count += level.points.size();
  return count;
}

std::size_t CurveData::unplacedFor(UnplacedReason reason) const {
  return static_cast<std::size_t>(std::count_if(
      unplaced.begin(), unplaced.end(), [reason](const auto& u) { return u.reason == reason; }));
}

struct CurveCollector::Drafts {
  std::map<std::string, LevelDraft> byLabel;  // by the level's shortest text
};

CurveCollector::CurveCollector() : drafts_(std::make_unique<Drafts>()) {}
CurveCollector::~CurveCollector() = default;

void CurveCollector::add(const std::string& file, const SalaryLine& line) {
  if (!line.inFigures()) return;
  const LineText& record = line.record;
  const std::string_view levelText = trimmedColumn(record, &Txn::CDGESCNIV);
  CurvePoint point{file, line.number};
  point.bandMax = readDouble(trimmedColumn(record, &Txn::VLRMAXESC));
  if (levelText.empty()) {
    data_.unplaced.push_back({file, line.number, UnplacedReason::NoLevel});
    return;
  }
  if (!isPlainNumber(levelText)) {
    data_.unplaced.push_back({file, line.number, UnplacedReason::LevelNotNumber});
    return;
  }
  if (!(point.bandMax > 0)) {
    data_.unplaced.push_back({file, line.number, UnplacedReason::NoBand});
    return;
  }
  point.bandMin = readDouble(trimmedColumn(record, &Txn::VLRMINESC));
  point.salary = readDouble(trimmedColumn(record, &Txn::SLRMESACT));
  point.positionPercent = point.salary / point.bandMax * 100;

  const std::string label = levelLabel(levelText);
  LevelDraft& draft = drafts_->byLabel[label];
  if (draft.level.points.empty()) {
    draft.level.label = label;
    draft.level.value = readDouble(levelText);
  }
  const std::pair band{point.bandMin, point.bandMax};
  auto known = std::find_if(draft.bands.begin(), draft.bands.end(),
                            [&band](const auto& entry) { return entry.first == band; });
  if (known == draft.bands.end()) {
    draft.bands.push_back({band, 1});
  } else {
    ++known->second;
  }
  draft.level.points.push_back(std::move(point));
}

CurveData CurveCollector::finish() {
  CurveData data = std::move(data_);
  for (auto& [label, draft] : drafts_->byLabel) {
    settleBand(draft);
    data.levels.push_back(std::move(draft.level));
  }
  drafts_->byLabel.clear();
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
