#include "curve/compare_match.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

#include "curve/data.h"
#include "generate/number_text.h"

namespace dorka::curve {

namespace {

BandPlace placeIn(double salary, double bandMin, double bandMax) {
  if (!(bandMax > 0)) return BandPlace::NoBand;
  if (salary < bandMin) return BandPlace::Below;
  if (salary > bandMax) return BandPlace::Above;
  return BandPlace::Inside;
}

// An identity number as one number: digits as their value and their count (so that "012" is
// not "12"), any other text by its place among the texts met, with the top bit set. 0: none.
class IdentityKeys {
 public:
  static constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t keyOf(std::string_view identity, bool add) {
    if (identity.empty()) return 0;
    if (identity.size() <= kDigitsKept && std::all_of(identity.begin(), identity.end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      std::uint64_t value = 0;
      for (const char c : identity) value = value * 10 + static_cast<std::uint64_t>(c - '0');
      return (static_cast<std::uint64_t>(identity.size()) << kValueBits) | value;
    }
    auto found = texts_.find(std::string(identity));
    if (found == texts_.end()) {
      if (!add) return kUnknown;
      found = texts_.emplace(std::string(identity), texts_.size()).first;
    }
    return kTextBit | found->second;
  }

 private:
  static constexpr std::size_t kDigitsKept = 15;  // 10^15 fits in kValueBits
  static constexpr int kValueBits = 50;
  static constexpr std::uint64_t kTextBit = std::uint64_t{1} << 63;
  std::unordered_map<std::string, std::uint64_t> texts_;
};

// Open addressing over the indices of records, each found by its key: a slot holds an index
// plus one, 0 when empty. `keyOf(index)` gives a record's key, so that the table holds 4 bytes
// a slot, not the keys.
class IndexTable {
 public:
  // The slot of `key`: its index plus one, or an empty slot to put it in (then call added()).
  template <class KeyOf>
  std::uint32_t& slot(std::uint64_t key, const KeyOf& keyOf) {
    if (slots_.empty()) slots_.assign(kFirstSize, 0);
    std::size_t at = home(key);
    while (slots_[at] != 0 && keyOf(slots_[at] - 1) != key) at = (at + 1) & (slots_.size() - 1);
    return slots_[at];
  }
  // After an empty slot was filled: grows the table when it is 70% full.
  template <class KeyOf>
  void added(const KeyOf& keyOf) {
    if (++used_ * 10 < slots_.size() * 7) return;
    std::vector<std::uint32_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (const std::uint32_t index : old) {
      if (index == 0) continue;
      std::size_t at = home(keyOf(index - 1));
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = index;
    }
  }

 private:
  static constexpr std::size_t kFirstSize = 1024;
  std::size_t home(std::uint64_t key) const {
    const std::uint64_t mixed = (key ^ (key >> 31)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(mixed >> 20) & (slots_.size() - 1);
  }
  std::vector<std::uint32_t> slots_;
  std::size_t used_ = 0;
};

// One period's side of an employee, as numbers: 16 bytes.
struct Side {
  double salary = 0;
  std::uint32_t level = 0;  // in State::levels
  BandPlace place = BandPlace::NoBand;
  bool present = false;
};

// A line of the later period, found again by its number when the rows are given: 16 bytes.
struct LaterLine {
  LaterLine(std::uint64_t key, std::size_t line, std::uint32_t level, BandPlace place)
      : key(key),
        line(static_cast<std::uint32_t>(line)),
        level(level),
        place(static_cast<std::uint32_t>(place)),
        chainEmpty(0),
        earlierSeen(0) {}
  BandPlace bandPlace() const { return static_cast<BandPlace>(place); }

  std::uint64_t key;
  std::uint32_t line;
  std::uint32_t level : 28;
  std::uint32_t place : 2;
  std::uint32_t chainEmpty : 1;   // as a chain's last line: every line of its number is paired
  std::uint32_t earlierSeen : 1;  // as a chain's last line: the earlier period has its number
};

// A later line without an identity number, for the matching by name.
struct LaterUnkeyed {
  std::uint32_t later = 0;
  std::uint32_t level = 0;
  std::string name;
};

// An earlier line that no number paired: it leaves, unless it has no number and its name
// pairs it. Its identity number and its name are kept in State::texts.
struct EarlierLeft {
  Side side;
  std::uint64_t key = 0;
  std::size_t text = 0;
  std::uint16_t identityLength = 0, nameLength = 0;
  bool taken = false;
};

}  // namespace

struct EmployeeMatcher::State {
  std::vector<std::string> earlierFiles, laterFiles;
  IdentityKeys keys;
  std::vector<std::string> levels;                            // labels by number
  std::map<std::string, std::uint32_t, std::less<>> levelOf;  // by the text as written

  std::vector<LaterLine> later;
  std::vector<std::size_t> fileEnds;  // per later file, one past the index of its last line
  std::uint32_t expected = 0;         // the later line the next earlier line most likely pairs
  // Per later line the next later line of its number, a ring from each number's last line to
  // its first: appending and taking the first are both one step.
  std::vector<std::uint32_t> nextSame;
  IndexTable lastByKey;      // the last later line of each number
  std::vector<Side> before;  // per later line, once it is paired
  std::vector<LaterUnkeyed> unkeyed;

  std::vector<EarlierLeft> left;
  std::string texts;
  IndexTable leftByKey;  // earlier numbers the later period does not have

  CurveComparison counts;  // only the counts and the names of shared names

  std::uint32_t levelNumber(const LineText& record) {
    const std::string_view text = trimmedColumn(record, curveColumns().level);
    auto found = levelOf.find(text);
    if (found != levelOf.end()) return found->second;
    const std::string label = levelLabel(text);
    const auto known = std::find(levels.begin(), levels.end(), label);
    const auto number = static_cast<std::uint32_t>(known - levels.begin());
    if (known == levels.end()) levels.push_back(label);
    levelOf.emplace(std::string(text), number);
    return number;
  }

  Side sideOf(const SalaryLine& line) {
    const CurveColumns& columns = curveColumns();
    Side side;
    side.salary = readDouble(trimmedColumn(line.record, columns.salary));
    side.place = placeIn(side.salary, readDouble(trimmedColumn(line.record, columns.bandMin)),
                         readDouble(trimmedColumn(line.record, columns.bandMax)));
    side.level = levelNumber(line.record);
    side.present = true;
    return side;
  }

  void pair(std::uint32_t laterIndex, const Side& earlier) {
    before[laterIndex] = earlier;
    const LaterLine& now = later[laterIndex];
    ++counts.matched;
    if (now.level != earlier.level) ++counts.levelChanges;
    if (now.bandPlace() != BandPlace::NoBand && earlier.place != BandPlace::NoBand &&
        now.bandPlace() != earlier.place) {
      ++counts.crossingCount;
    }
  }

  void matchByName();
};

EmployeeMatcher::EmployeeMatcher(std::vector<std::string> earlierFiles,
                                 std::vector<std::string> laterFiles)
    : state_(std::make_shared<State>()) {
  state_->earlierFiles = std::move(earlierFiles);
  state_->laterFiles = std::move(laterFiles);
}

EmployeeMatcher::~EmployeeMatcher() = default;

void EmployeeMatcher::addLater(std::size_t file, const SalaryLine& line) {
  if (!line.inFigures()) return;
  State& s = *state_;
  const auto index = static_cast<std::uint32_t>(s.later.size());
  const std::uint64_t key = s.keys.keyOf(identityNumber(line.record), true);
  const Side side = s.sideOf(line);
  s.later.emplace_back(key, line.number, side.level, side.place);
  if (s.fileEnds.size() <= file) s.fileEnds.resize(file + 1, index);
  s.fileEnds[file] = index + 1;
  s.nextSame.push_back(index);
  if (key == 0) {
    s.unkeyed.push_back(
        {index, side.level, std::string(trimmedColumn(line.record, curveColumns().name))});
    return;
  }
  auto keyOf = [&s](std::uint32_t i) { return s.later[i].key; };
  std::uint32_t& last = s.lastByKey.slot(key, keyOf);
  if (last == 0) {
    last = index + 1;
    s.lastByKey.added(keyOf);
    return;
  }
  ++s.counts.repeatedKeys;
  const std::uint32_t tail = last - 1;
  s.nextSame[index] = s.nextSame[tail];  // the first of the number
  s.nextSame[tail] = index;
  last = index + 1;
}

void EmployeeMatcher::addEarlier(std::size_t /*file*/, const SalaryLine& line) {
  if (!line.inFigures()) return;
  State& s = *state_;
  if (s.before.size() != s.later.size()) s.before.resize(s.later.size());
  const std::string_view identity = identityNumber(line.record);
  const std::uint64_t key = s.keys.keyOf(identity, true);
  const Side side = s.sideOf(line);
  auto leftKey = [&s](std::uint32_t i) { return s.left[i].key; };
  bool firstLeftOfKey = false;
  if (key != 0 && s.expected < s.later.size()) {
    // Files of two periods mostly list their employees in one order, each number once: the
    // later line after the last one paired is then the only one of its number, its ring of one.
    const std::uint32_t next = s.expected;
    LaterLine& only = s.later[next];
    if (only.key == key && s.nextSame[next] == next && only.chainEmpty == 0) {
      s.counts.repeatedKeys += only.earlierSeen;  // its number's earlier lines all paired
      only.earlierSeen = 1;
      only.chainEmpty = 1;
      s.pair(next, side);
      s.expected = next + 1;
      return;
    }
  }
  if (key != 0) {
    auto laterKey = [&s](std::uint32_t i) { return s.later[i].key; };
    if (const std::uint32_t last = s.lastByKey.slot(key, laterKey); last != 0) {
      LaterLine& tail = s.later[last - 1];
      s.counts.repeatedKeys += tail.earlierSeen ? 1 : 0;
      tail.earlierSeen = true;
      if (!tail.chainEmpty) {
        const std::uint32_t first = s.nextSame[last - 1];
        if (first == last - 1) {
          tail.chainEmpty = true;
        } else {
          s.nextSame[last - 1] = s.nextSame[first];
        }
        s.pair(first, side);
        s.expected = first + 1;
        return;
      }
    } else if (s.leftByKey.slot(key, leftKey) != 0) {
      ++s.counts.repeatedKeys;
    } else {
      firstLeftOfKey = true;
    }
  }
  EarlierLeft left;
  left.side = side;
  left.key = key;
  left.text = s.texts.size();
  const std::string_view name = trimmedColumn(line.record, curveColumns().name);
  s.texts.append(identity);
  s.texts.append(name);
  left.identityLength = static_cast<std::uint16_t>(identity.size());
  left.nameLength = static_cast<std::uint16_t>(name.size());
  s.left.push_back(left);
  if (firstLeftOfKey) {
    s.leftByKey.slot(key, leftKey) = static_cast<std::uint32_t>(s.left.size());
    s.leftByKey.added(leftKey);
  }
}

// Lines without an identity number: by name, among the lines without one; where a name is
// shared within a period, by name and level; where that too is shared, not at all.
void EmployeeMatcher::State::matchByName() {
  struct Named {
    std::vector<std::uint32_t> earlier, later;  // in `left`, in `unkeyed`
  };
  auto nameOf = [this](const EarlierLeft& l) {
    return std::string_view(texts).substr(l.text + l.identityLength, l.nameLength);
  };
  std::map<std::string_view, Named> byName;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i].key == 0) byName[nameOf(left[i])].earlier.push_back(static_cast<std::uint32_t>(i));
  }
  for (std::size_t i = 0; i < unkeyed.size(); ++i) {
    byName[unkeyed[i].name].later.push_back(static_cast<std::uint32_t>(i));
  }
  auto pairNamed = [this](std::uint32_t laterUnkeyed, std::uint32_t earlierLeft) {
    left[earlierLeft].taken = true;
    pair(unkeyed[laterUnkeyed].later, left[earlierLeft].side);
  };
  for (const auto& [name, named] : byName) {
    if (named.earlier.empty() || named.later.empty()) continue;
    if (named.earlier.size() == 1 && named.later.size() == 1) {
      pairNamed(named.later[0], named.earlier[0]);
      continue;
    }
    std::map<std::string_view, Named> byLevel;
    for (const std::uint32_t i : named.earlier) {
      byLevel[levels[left[i].side.level]].earlier.push_back(i);
    }
    for (const std::uint32_t i : named.later) byLevel[levels[unkeyed[i].level]].later.push_back(i);
    std::size_t unmatched = named.earlier.size() + named.later.size();
    for (const auto& [level, same] : byLevel) {
      if (same.earlier.size() != 1 || same.later.size() != 1) continue;
      pairNamed(same.later[0], same.earlier[0]);
      unmatched -= 2;
    }
    if (unmatched == 0) continue;
    counts.sharedNameLines += unmatched;
    counts.sharedNames.emplace_back(name);
  }
}

namespace {

EmployeeSide sideFrom(const Side& side, const std::vector<std::string>& levels) {
  EmployeeSide out;
  out.level = levels[side.level];
  out.salary = side.salary;
  out.place = side.place;
  return out;
}

}  // namespace

void EmployeeMatcher::finish(CurveComparison& comparison, LaterLines laterLines) {
  std::shared_ptr<State> s = std::move(state_);
  state_ = std::make_shared<State>();
  s->before.resize(s->later.size());
  s->matchByName();
  // What is no longer needed once everything is paired.
  std::vector<LaterUnkeyed>().swap(s->unkeyed);
  std::vector<std::uint32_t>().swap(s->nextSame);
  s->lastByKey = IndexTable();
  s->leftByKey = IndexTable();

  comparison.earlierFiles = s->earlierFiles;
  comparison.laterFiles = s->laterFiles;
  comparison.matched = s->counts.matched;
  comparison.levelChanges = s->counts.levelChanges;
  comparison.crossingCount = s->counts.crossingCount;
  comparison.repeatedKeys = s->counts.repeatedKeys;
  comparison.sharedNameLines = s->counts.sharedNameLines;
  comparison.sharedNames = std::move(s->counts.sharedNames);
  comparison.entries = s->later.size() - s->counts.matched;
  comparison.exits = static_cast<std::size_t>(
      std::count_if(s->left.begin(), s->left.end(), [](const EarlierLeft& l) { return !l.taken; }));

  comparison.rows = [s, laterLines = std::move(laterLines)](const EmployeeVisitor& each,
                                                            std::string& error) {
    std::size_t index = 0, laterFile = 0;
    bool changed = false;
    std::string changedFile;
    const bool read = laterLines(
        [&](std::size_t file, std::size_t number, const LaterColumns& columns) {
          if (changed || index >= s->later.size()) return;
          while (laterFile < s->fileEnds.size() && s->fileEnds[laterFile] <= index) ++laterFile;
          const LaterLine& now = s->later[index];
          if (laterFile != file || now.line != number) return;  // not in the figures
          const std::string_view identity = identityNumber(columns.identity);
          // The lines are read again: a file changed meanwhile would pair the wrong lines.
          if (s->keys.keyOf(identity, false) != now.key) {
            changed = true;
            changedFile = s->laterFiles[file];
            return;
          }
          EmployeeChange change;
          change.identity = std::string(identity);
          change.name = std::string(columns.name);
          EmployeeSide after;
          after.level = s->levels[now.level];
          after.salary = readDouble(columns.salary);
          after.place = now.bandPlace();
          change.after = std::move(after);
          if (const Side& then = s->before[index]; then.present) {
            change.before = sideFrom(then, s->levels);
            change.movement = Movement::Stays;
          } else {
            change.movement = Movement::Entry;
          }
          ++index;
          each(change);
        },
        error);
    if (!read) return false;
    if (changed || index != s->later.size()) {
      error = fmt::format(
          "{} cambio mientras se comparaba (sus lineas ya no son las que se leyeron); vuelva a "
          "ejecutar la comparacion",
          changed ? changedFile : fmt::format("{}", fmt::join(s->laterFiles, ", ")));
      return false;
    }
    // The exits in the order of the earlier files.
    for (const EarlierLeft& l : s->left) {
      if (l.taken) continue;
      EmployeeChange change;
      change.identity = s->texts.substr(l.text, l.identityLength);
      change.name = s->texts.substr(l.text + l.identityLength, l.nameLength);
      change.before = sideFrom(l.side, s->levels);
      change.movement = Movement::Exit;
      each(change);
    }
    return true;
  };
}

}  // namespace dorka::curve
