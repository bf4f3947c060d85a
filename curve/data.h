#pragma once
// The employees of salary-curve files placed on the curve: each data line by its salary level,
// with its monthly salary and its band in thousands. Lines that cannot be placed are kept with
// the reason, so they are reported rather than dropped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generate/salary_file.h"

namespace dorka::curve {

// A band a level's lines carry, with how many carry it.
struct LevelBand {
  double min = 0;  // TXN:VLRMINESC, thousands
  double max = 0;  // TXN:VLRMAXESC, thousands
  std::size_t lines = 0;

  double mid() const { return (min + max) / 2; }
};

// One level's employees as compact numbers, one entry per employee in the order read, so that
// a million employees take about 16 MiB and no line is held.
struct CurveLevel {
  std::string label;  // the level as a number in its shortest form ("7", "7.5")
  double value = 0;
  // The band most of the level's lines carry (the first met among equals).
  double bandMin = 0;
  double bandMax = 0;
  std::size_t otherBands = 0;  // lines of the level that carry another band

  std::vector<double> salaries;       // TXN:SLRMESACT, thousands
  std::vector<std::uint32_t> bandOf;  // each employee's own band, in `bands`
  std::vector<std::uint32_t> rows;    // each employee's rank among the data lines read, from 0
  std::vector<LevelBand> bands;       // in the order met

  std::size_t employees() const { return salaries.size(); }
  double bandMid() const { return (bandMin + bandMax) / 2; }
  const LevelBand& bandOfEmployee(std::size_t i) const { return bands[bandOf[i]]; }
  // Salary in percent of the band maximum, from the thousands: the workbook's formula over the
  // row's salary and band gives the same, and follows an edited salary (TXN:PRCESCNIV, from
  // the full salary, may differ in the second decimal).
  double positionPercent(std::size_t i) const { return salaries[i] / bandOfEmployee(i).max * 100; }

  // One more employee, with the band of its own line.
  void add(double salary, double ownMin, double ownMax, std::uint32_t row);
  // Settles bandMin, bandMax and otherBands from the bands met.
  void settleBand();
};

enum class UnplacedReason {
  NoLevel,         // TXN:CDGESCNIV blank
  LevelNotNumber,  // TXN:CDGESCNIV holds something that is not a number
  NoBand           // TXN:VLRMAXESC not above 0 (no band found, or a band of 0)
};

struct UnplacedLine {
  std::string file;
  std::size_t line = 0;
  UnplacedReason reason = UnplacedReason::NoLevel;
};

struct CurveData {
  std::vector<CurveLevel> levels;  // by level value, lowest first
  // The first unplaced lines, to be named (at most kUnplacedKept), and how many of each reason.
  std::vector<UnplacedLine> unplaced;
  std::size_t unplacedCounts[3] = {0, 0, 0};
  // The files read, and the latest month their lines hold as a hire or last-raise date
  // ("YYYYMM"; empty when none holds one): the period the files show.
  std::vector<std::string> files;
  std::string latestMonth;

  std::size_t employees() const;
  std::size_t unplacedTotal() const;
  std::size_t unplacedFor(UnplacedReason reason) const;
};

// How many unplaced lines the curve keeps to name; the rest are only counted.
inline constexpr std::size_t kUnplacedKept = 100;

// Places data lines one at a time, as a file is read: only what the curve needs of each line
// is kept, never the line. Header lines and lines with a fault are left out.
class CurveCollector {
 public:
  CurveCollector();
  ~CurveCollector();
  CurveCollector(const CurveCollector&) = delete;
  CurveCollector& operator=(const CurveCollector&) = delete;

  void add(const std::string& file, const SalaryLine& line);
  // The curve of the lines added; the collector starts again empty.
  CurveData finish();

 private:
  struct Drafts;
  CurveData data_;
  std::unique_ptr<Drafts> drafts_;
};

// The sound data lines of all files (header lines and lines with a fault left out).
CurveData collectCurve(const std::vector<SalaryFile>& files);

// Optional '-', digits with at most one point, at least one digit: what the run writes into
// the level and amount columns.
bool isPlainNumber(std::string_view text);

// A level as the curve names it: a number in its shortest form ("07" is "7"), else as written.
std::string levelLabel(std::string_view text);

// "sin nivel", "nivel no numerico", "sin banda (maximo 0)".
const char* describe(UnplacedReason reason);

// The columns the curve and the comparison read, found once: a line is read by them a million
// times.
struct CurveColumns {
  const TxnColumn& level = txnColumn(&Txn::CDGESCNIV);
  const TxnColumn& salary = txnColumn(&Txn::SLRMESACT);
  const TxnColumn& bandMin = txnColumn(&Txn::VLRMINESC);
  const TxnColumn& bandMax = txnColumn(&Txn::VLRMAXESC);
  const TxnColumn& hire = txnColumn(&Txn::FCHING);
  const TxnColumn& raise = txnColumn(&Txn::FCHULTAUM);
  const TxnColumn& name = txnColumn(&Txn::NMBEMP);
  const TxnColumn& identity = txnColumn(&Txn::CDLEMP);
};
const CurveColumns& curveColumns();

}  // namespace dorka::curve
