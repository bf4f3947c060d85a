/*
 * Fills an empty suite database with an invented company and makes a salary survey to match.
 * buildDemoDatabase wraps schema and rows in one transaction; inside it a Builder writes the code
 * tables, then one employee at a time with salary history, variables and associations. One Random
 * feeds all employees, so an added, dropped or moved draw changes everything drawn after it. The
 * survey uses no draws: it shares only the salary bands and the points formula with the Builder.
 */
#include "suite/demo_database.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "suite/day_number.h"
#include "suite/demo_company.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace dorka::suite {

namespace {

using namespace demo_company;

// Draws from mt19937_64 mapped to ranges by our own arithmetic, so a seed gives the same
// company with any standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t below(std::uint64_t n) { return engine_() % n; }
  std::int64_t between(std::int64_t lowest, std::int64_t highest) {
    // Both ends are included. highest must not be below lowest: a span of 0 would end in a modulo
    // by zero.
    return lowest +
           static_cast<std::int64_t>(below(static_cast<std::uint64_t>(highest - lowest + 1)));
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but not
  // including 1. So chance(0) is never true and chance(1) always is.
  double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  bool chance(double probability) { return unit() < probability; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

double roundTo(double value, double step) {
  return std::round(value / step) * step;
}

std::string iso(std::int32_t day) {
  return isoFromDayNumber(day).value_or("");
}

// A day number of 0 or less becomes NULL here, whereas iso() turns it into an empty string.
Value date(std::int32_t day) {
  if (day <= 0) return std::monostate{};
  return iso(day);
}

struct Band {
  double minimum, maximum;
};

// Band of each level of a scale (index 1..15).
std::array<Band, kLevels + 1> bands(const Scale& scale) {
  // Slot 0 stays zero, so that a level is its own index.
  std::array<Band, kLevels + 1> out{};
  double minimum = scale.lowestMinimum;
  for (int level = 1; level <= kLevels; ++level) {
    const double rounded = roundTo(minimum, 10000);
    out[level] = {rounded, roundTo(rounded * scale.spread, 10000)};
    // Growth applies to the unrounded minimum, so rounding errors don't add up. In scale 01 level
    // 1 is 1430000 to 1930000; level 2 starts from 1737450, which is stored as 1740000.
    minimum *= scale.growth;
  }
  return out;
}

// Level 1 gives 100 points, level 15 gives 100 + 80 * 14 = 1220.
int evaluatedPoints(int level) {
  return kFirstLevelPoints + kPointsPerLevel * (level - 1);
}

class Builder {
 public:
  Builder(Engine& engine, const DemoOptions& options)
      : engine_(engine),
        options_(options),
        random_(options.seed),
        bands_(bands(kScales[0])),
        firstBirth_(dayNumberFromCivil(1960, 1, 1)),
        lastBirth_(dayNumberFromCivil(2004, 12, 31)),
        firstHire_(dayNumberFromCivil(1990, 1, 1)),
        lastHire_(dayNumberFromCivil(2026, 11, 30)),
        emp_(engine, tableDef("EMP")),
        hsl_(engine, tableDef("HSL")),
        emv_(engine, tableDef("EMV")),
        ase_(engine, tableDef("ASE")) {}

  DemoSummary build() {
    writeCodeTables();
    for (std::int64_t i = 0; i < options_.employees; ++i) writeEmployee(i);
    // These four writers stay open across all employees and are finished here, before the caller
    // commits.
    emp_.finish(), hsl_.finish(), emv_.finish(), ase_.finish();
    return summary_;
  }

 private:
  // Takes no random draws. The kMissing codes get no row here, though writeEmployee hands them
  // out, so some employees point at codes without a description.
  void writeCodeTables() {
    TableWriter(engine_, tableDef("VSY")).insert({kIntegralUplift, kIntegralSalary});
    TableWriter rsi(engine_, tableDef("RSI"));
    for (const Code& c : kUnionRelations) rsi.insert({c.code, c.description});
    TableWriter are(engine_, tableDef("ARE"));
    for (const Area& a : kAreas) are.insert({a.code, a.description});
    TableWriter cco(engine_, tableDef("CCO"));
    for (const CostCentre& c : kCostCentres) cco.insert({c.code, c.description, c.pep});
    TableWriter ofi(engine_, tableDef("OFI"));
    for (const Job& j : kJobs) ofi.insert({"", j.code, j.description});
    TableWriter ctb(engine_, tableDef("CTB"));
    for (const Code& c : kContractTypes) ctb.insert({c.code, c.description});
    TableWriter tnm(engine_, tableDef("TNM"));
    for (const PayrollType* p : {&kMonthly, &kBiweekly, &kDaily}) {
      tnm.insert({p->code, p->description, p->multiply, p->divide1, p->divide2});
    }
    TableWriter tim(engine_, tableDef("TIM"));
    for (const Scale& scale : kScales) {
      const auto levels = bands(scale);
      for (int level = 1; level <= kLevels; ++level) {
        tim.insert({scale.table, static_cast<double>(level),
                    fmt::format("Nivel {} - {}", level, scale.name), levels[level].minimum,
                    levels[level].maximum});
        ++summary_.bandRows;
      }
    }
    TableWriter vep(engine_, tableDef("VEP"));
    for (const Code& v : kVariables) vep.insert({v.code, v.description});
    TableWriter aso(engine_, tableDef("ASO"));
    for (const Code& a : kAssociations) aso.insert({a.code, a.description});
    TableWriter ascp(engine_, tableDef("ASCP"));
    for (const Concept& c : kConcepts) ascp.insert({c.association, c.concept_, c.description});
  }

  const char* unionRelation() {
    const std::uint64_t draw = random_.below(100);
    if (draw < 2) return kMissingUnionRelation;
    static constexpr int kShares[] = {34, 18, 14, 22, 8, 4};  // of the other 98
    // Walks the shares until the rest falls inside one. A draw of 40 leaves 38; taking off the
    // first 34 leaves 4, which is under 18, so the result is "02".
    std::uint64_t left = draw - 2;
    for (std::size_t i = 0; i < std::size(kShares); ++i) {
      if (left < static_cast<std::uint64_t>(kShares[i])) return kUnionRelations[i].code;
      left -= kShares[i];
    }
    return kUnionRelations[0].code;
  }

  // One or two first names of one gender.
  std::string personName() {
    const bool female = random_.chance(0.5);
    auto one = [&] {
      return std::string(female ? random_.pick(kFemaleNames) : random_.pick(kMaleNames));
    };
    std::string name = one();
    if (random_.chance(0.4)) {
      std::string second = one();
      // A repeated name is dropped, not drawn again, so a few of the 40 % still end up with one
      // name.
      if (second != name) name += " " + second;
    }
    return name;
  }

  // Mostly a cost centre of the area; now and then one elsewhere (a project, a shared one).
  const char* costCentre(const Area& area) {
    if (random_.chance(0.85)) {
      // Has room for the whole table, so it holds even if every centre belonged to one area. JUR
      // and COMPRAS have no centre of their own, and fall through to the pick from all centres.
      const CostCentre* own[std::size(kCostCentres)];
      std::size_t count = 0;
      for (const CostCentre& c : kCostCentres) {
        if (std::string_view(c.area) == area.code) own[count++] = &c;
      }
      if (count > 0) return own[random_.below(count)]->code;
    }
    return random_.pick(kCostCentres).code;
  }

  // Field areas are mostly plant jobs; a job of one area only is found only there.
  const Job& jobIn(const Area& area) {
    const bool plant = area.fieldWork && random_.chance(0.7);
    // Draws until a job fits. This ends only because both plant and office jobs include some
    // without onlyArea; keep at least one of each when editing kJobs. The plant choice is made
    // once, before the loop, so rejected picks don't shift the 70 %.
    while (true) {
      const Job& job = random_.pick(kJobs);
      if (job.plant == plant &&
          (job.onlyArea == nullptr || job.onlyArea == std::string_view(area.code))) {
        return job;
      }
    }
  }

  // Returns null exactly when it sets missing, so callers must check before using the pointer.
  // Plant jobs split 40 % monthly, 35 % fortnightly and 25 % daily; the others 92 % monthly and 8
  // % fortnightly.
  const PayrollType* payrollType(const Job& job, bool& missing) {
    missing = random_.chance(0.01);
    if (missing) return nullptr;
    const std::uint64_t draw = random_.below(100);
    if (job.plant) return draw < 40 ? &kMonthly : draw < 75 ? &kBiweekly : &kDaily;
    return draw < 92 ? &kMonthly : &kBiweekly;
  }

  void writeEmployee(std::int64_t index) {
    const std::string code = fmt::format("{:07}", 1000 + index);
    const std::string surname =
        std::string(random_.pick(kSurnames)) + " " + random_.pick(kSurnames);
    std::string name = personName();
    const char* union_ = unionRelation();
    const bool retired = random_.chance(0.05);

    const Area& area = random_.pick(kAreas);
    // The real area still decides the centre, job and bonuses; only the code written to EMP is
    // replaced.
    const bool missingArea = random_.chance(0.01);
    const bool missingCentre = random_.chance(0.01);
    const char* centre = missingCentre ? kMissingCostCentre : costCentre(area);
    const Job& job = jobIn(area);
    const char* contract = random_.pick(kContractTypes).code;
    bool missingPayroll = false;
    const PayrollType* payroll = payrollType(job, missingPayroll);

    const std::int32_t birth = static_cast<std::int32_t>(random_.between(firstBirth_, lastBirth_));
    const CivilDate born = civilFromDayNumber(birth);
    // The day is capped at 28 because a birth on 29 February has no such day 18 years later:
    // 2004-02-29 gives 2022-02-28. Uncapped, the day number would be 0.
    const std::int32_t adult =
        dayNumberFromCivil(born.year + 18, born.month, std::min(born.day, 28));
    const std::int32_t hire = static_cast<std::int32_t>(
        random_.between(std::max(firstHire_, adult), std::max(lastHire_, adult)));

    const std::string cedula = born.year < 1985
                                   ? fmt::format("{}", random_.between(10000000, 99999999))
                                   : fmt::format("{}", random_.between(1000000000, 1150000000));

    // The salary: a level of the job's span, a place in (now and then just outside) its band.
    const int level = static_cast<int>(random_.between(job.lowest, job.highest));
    const Band band = bands_[level];
    // 94 % fall inside the band. The rest range from 15 % of its width below the minimum to 25 %
    // above the maximum; at level 1 the lowest, 1355000, is then lifted to 1423500.
    const double place = random_.chance(0.06) ? -0.15 + random_.unit() * 1.4 : random_.unit();
    const double salary =
        std::max(1423500.0, roundTo(band.minimum + place * (band.maximum - band.minimum), 1000));
    const bool integral = salary >= kIntegralFloor && random_.chance(0.85);

    // Written before the EMP row, which needs the date of the last raise. Without a payroll type
    // there is no divisor to read, so 4 is used.
    const std::int32_t lastRaise =
        writeSalaryHistory(code, hire, salary, payroll ? payroll->salaryDivisor : 4);

    emp_.insert({code, surname, name, union_, retired ? "R" : "",
                 missingArea ? kMissingArea.code : area.code, centre, job.code, cedula, contract,
                 missingPayroll ? kMissingPayrollType : payroll->code,
                 integral ? kIntegralSalary : kOrdinarySalary, date(birth), date(hire),
                 date(lastRaise)});
    ++summary_.employees;
    if (!retired) ++summary_.activeEmployees;

    // Level and HAY score; the level now and then one off what the salary says.
    int shownLevel = level;
    // At the ends the clamp can undo the shift: level 1 moved down stays 1.
    if (random_.chance(0.05))
      shownLevel = std::clamp(level + (random_.chance(0.5) ? 1 : -1), 1, kLevels);
    emv_.insert({code, "NIVEL", fmt::format("{}", shownLevel)});
    summary_.variableRows += 1;
    // The HAY points from one draw, so that the rest of the company stays as it was.
    const std::uint64_t draw = random_.below((2 * kPointsSpread + 1) * 100);
    // One draw below 7100 carries two values: the remainder by 71 gives the spread, -35 to 35, and
    // the quotient the kind, 0 to 99. A draw of 300 gives spread -19 and kind 4, an off-line case:
    // level 6 is evaluated as 10, so 820 - 19 = 801 points.
    const auto spread = static_cast<int>(draw % (2 * kPointsSpread + 1)) - kPointsSpread;
    const auto kind = static_cast<int>(draw / (2 * kPointsSpread + 1));
    if (kind >= kWithoutPointsPercent) {
      int evaluated = level;
      if (kind < kWithoutPointsPercent + kOffLinePercent) {
        // Goes down when four levels up would pass the top: 11 becomes 15, but 12 becomes 8.
        evaluated = level + (level + kOffLevels <= kLevels ? kOffLevels : -kOffLevels);
      }
      emv_.insert({code, "HAY", fmt::format("{}", evaluatedPoints(evaluated) + spread)});
      summary_.variableRows += 1;
    }

    writeAssociations(code, area, level, salary);
  }

  // One to four rows at increasing dates (now and then none); returns the date of the last
  // raise, 0 when there was none.
  std::int32_t writeSalaryHistory(const std::string& code, std::int32_t hire, double salary,
                                  int divisor) {
    if (random_.chance(0.01)) return 0;
    const CivilDate hired = civilFromDayNumber(hire);
    const std::int64_t yearsSince = 2026 - hired.year;
    // Never more rows than calendar years since the hire, so someone hired in 2026 gets just one.
    const int rows =
        static_cast<int>(std::min<std::int64_t>(random_.between(1, 4), yearsSince + 1));
    // The last raise falls in one of the last three years.
    const std::int64_t span =
        rows > 1
            ? yearsSince - random_.between(0, std::min<std::int64_t>(2, yearsSince - (rows - 1)))
            : 0;
    std::vector<std::int32_t> dates{hire};
    std::vector<double> salaries(rows);
    for (int j = 1; j < rows; ++j) {
      // Division rounded up, spreading the raises evenly. Hired in 2016 with 4 rows and a span of
      // 8, they fall in 2019, 2022 and 2024.
      const std::int64_t year = hired.year + (j * span + rows - 2) / (rows - 1);
      std::int32_t day = dayNumberFromCivil(year, static_cast<int>(random_.between(1, 3)),
                                            static_cast<int>(random_.between(1, 28)));
      // Keeps the dates strictly increasing whatever the year formula gives.
      day = std::max(day, dates.back() + 1);
      dates.push_back(day);
    }
    // Earlier salaries: 3 % to 8 % less for each year back.
    salaries[rows - 1] = salary;
    // Works backwards from the current salary, so the last row matches it. Gaps under a year count
    // as one: at 5 % a year, 2000000 two years earlier was 1814000.
    for (int j = rows - 2; j >= 0; --j) {
      const double years = std::max(1.0, (dates[j + 1] - dates[j]) / 365.25);
      salaries[j] = roundTo(salaries[j + 1] / std::pow(1.03 + random_.unit() * 0.05, years), 1000);
    }
    for (int j = 0; j < rows; ++j) {
      // The history holds the amount per pay period: 3000000 a month is stored as 1500000
      // fortnightly or 100000 daily.
      hsl_.insert({code, iso(dates[j]), std::round(salaries[j] / divisor)});
    }
    summary_.salaryHistoryRows += rows;
    // A single row is the starting salary, not a raise, so the date in EMP becomes NULL.
    return rows > 1 ? dates.back() : 0;
  }

  // Each benefit is decided on its own, so an employee may have several or none. Only level 8 can
  // get both SVEH concepts.
  void writeAssociations(const std::string& code, const Area& area, int level, double salary) {
    auto amount = [&](const char* association, const char* concept_, double value) {
      ase_.insert({code, association, concept_, value});
      ++summary_.associationRows;
    };
    if (level >= 10 && random_.chance(0.3)) {
      amount("LEAS", "0001", roundTo(salary * (0.10 + random_.unit() * 0.15), 1000));
    }
    if (area.fieldWork && random_.chance(0.25)) {
      amount("PCAM", "0010", roundTo(150000 + random_.unit() * 450000, 1000));
    }
    if (area.fieldWork && random_.chance(0.10)) {
      amount("PCAM", "0020", roundTo(100000 + random_.unit() * 300000, 1000));
    }
    if (level >= 8 && random_.chance(0.15)) {
      amount("SVEH", "0030", roundTo(300000 + random_.unit() * 600000, 10000));
    }
    if (level <= 8 && random_.chance(0.12)) {
      amount("SVEH", "0040", roundTo(80000 + random_.unit() * 140000, 1000));
    }
    if (random_.chance(0.2)) {
      amount("FOND", "0100", roundTo(salary * (0.03 + random_.unit() * 0.07), 100));
    }
  }

  Engine& engine_;
  const DemoOptions& options_;
  Random random_;
  // Bands of scale 01 only: plant jobs are paid from it too, and scale 02 appears just in TIM.
  std::array<Band, kLevels + 1> bands_;
  std::int32_t firstBirth_, lastBirth_, firstHire_, lastHire_;
  TableWriter emp_, hsl_, emv_, ase_;
  DemoSummary summary_;
};

}  // namespace

std::string demoSurveyCsv() {
  const auto levels = bands(kScales[0]);
  std::string csv = "puntos,p25,p50,p75\r\n";
  for (int level = 1; level <= kLevels; level += 2) {
    // In thousands. Level 1 has a midpoint of 1680, so the median is 1747.2 and the row holds
    // 1503, 1747 and 2044; the quartiles come from the unrounded median.
    const double median =
        (levels[level].minimum + levels[level].maximum) / 2 / 1000 * kMarketMedianOverMidpoint;
    csv += fmt::format("{},{},{},{}\r\n", evaluatedPoints(level),
                       std::round(median * kMarketP25OverMedian), std::round(median),
                       std::round(median * kMarketP75OverMedian));
  }
  return csv;
}

DemoSummary buildDemoDatabase(Engine& engine, const DemoOptions& options) {
  engine.beginWrite();
  try {
    createSchema(engine);
    // The Builder is a temporary, so its writers are gone before the commit.
    DemoSummary summary = Builder(engine, options).build();
    engine.commit();
    return summary;
  } catch (...) {
    try {
      engine.rollback();
    } catch (const DatabaseError&) {
      // The first failure is the one worth reporting.
    }
    // Rethrows the first exception, since the inner handler has already ended. A failed commit
    // also comes through here.
    throw;
  }
}

}  // namespace dorka::suite
