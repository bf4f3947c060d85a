#pragma once
// Salary-curve files for the tests, built from TXN records the way the run writes them.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generate/picture.h"
#include "generate/txn.h"
#include "generate/txn_file.h"

namespace dorka::test {

// A folder of its own for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorka-app-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path path_;
};

// The scale columns of one employee, as the file holds them (amounts in thousands).
struct ScaleColumns {
  std::string level;    // TXN:CDGESCNIV
  std::string salary;   // TXN:SLRMESACT
  std::string bandMin;  // TXN:VLRMINESC
  std::string bandMax;  // TXN:VLRMAXESC
  std::string percent;  // TXN:PRCESCNIV
};

inline Txn employeeRecord(int sequence, const std::string& name, const ScaleColumns& scale) {
  Txn record;
  record.clear();
  record.NROCNS.store(format(NumericPicture::N6, sequence));
  record.DSCARE.store("Administracion");
  record.CDGCCO.store("CC01");
  record.NMBEMP.store(name);
  record.CDLEMP.store(format(NumericPicture::N_12, 1000000 + sequence));
  record.CDGRSI.store("01");
  record.SLRMESACT.store(scale.salary);
  record.VLRASCLEA.store("0");
  record.VLRSLRTTL.store(scale.salary);
  record.VLRASCCMP.store("0");
  record.VLRASCVEH.store("0");
  record.CDGESCNIV.store(scale.level);
  record.PRCESCNIV.store(scale.percent);
  record.VLRMINESC.store(scale.bandMin);
  record.VLRMAXESC.store(scale.bandMax);
  record.FCHNAC.store("19800115");
  record.FCHING.store("20100301");
  record.EDAEMP.store("4305");
  record.SRVEMP.store("1309");
  record.PEP.store("PEP-7");
  return record;
}

inline std::string fileLine(const Txn& record) {
  return encodeLine(record.line());
}

inline std::string headerLine() {
  Txn record;
  record.storeHeaderLabels();
  return fileLine(record);
}

// The character offset of a column in the line.
inline std::size_t offsetOf(FixedText Txn::*member) {
  for (const TxnColumn& column : txnLayout()) {
    if (column.member == member) return column.offset;
  }
  throw std::logic_error("no such column");
}

// A test name from a description: its letters and digits, each word capitalised.
inline std::string caseName(std::string_view what) {
  std::string name;
  bool wordStart = true;
  for (char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    wordStart = false;
  }
  return name;
}

}  // namespace dorka::test
