#include "suite/suite.h"

#include <cstdlib>

#include <fmt/format.h>

#include "suite/code_text.h"

namespace dorka::suite {

namespace {

bool holdsTable(const Engine& engine, const std::vector<std::string>& names, const char* table) {
  for (const std::string& name : names) {
    if (engine.namesTable(name, table)) return true;
  }
  return false;
}

void requireSuiteTables(Engine& engine) {
  const std::vector<std::string> names = engine.tableList();
  for (const TableDef& def : allTables()) {
    if (!holdsTable(engine, names, def.name)) {
      throw DatabaseError(fmt::format("La base de datos {} no es una base de datos de la nomina:",
                                      engine.describe()),
                          fmt::format("falta la tabla {}", def.name));
    }
  }
}

}  // namespace

std::unique_ptr<Suite> Suite::open(std::string_view url, OpenMode mode) {
  auto engine = connect(url, mode);
  requireSuiteTables(*engine);
  return std::make_unique<Suite>(std::move(engine));
}

Suite::Suite(std::unique_ptr<Engine> engine)
    : engine_(std::move(engine)),
      access_(new AccessObjects{
          Access<ARERecord>(*engine_, tableDef("ARE"), suite::ARE),
          Access<ASCPRecord>(*engine_, tableDef("ASCP"), suite::ASCP),
          Access<ASERecord>(*engine_, tableDef("ASE"), suite::ASE),
          Access<ASORecord>(*engine_, tableDef("ASO"), suite::ASO),
          Access<CCORecord>(*engine_, tableDef("CCO"), suite::CCO),
          Access<CTBRecord>(*engine_, tableDef("CTB"), suite::CTB),
          Access<EMPRecord>(*engine_, tableDef("EMP"), suite::EMP),
          Access<EMVRecord>(*engine_, tableDef("EMV"), suite::EMV),
          Access<HSLRecord>(*engine_, tableDef("HSL"), suite::HSL),
          Access<OFIRecord>(*engine_, tableDef("OFI"), suite::OFI),
          Access<RSIRecord>(*engine_, tableDef("RSI"), suite::RSI),
          Access<TIMRecord>(*engine_, tableDef("TIM"), suite::TIM),
          Access<TNMRecord>(*engine_, tableDef("TNM"), suite::TNM),
          Access<VEPRecord>(*engine_, tableDef("VEP"), suite::VEP),
          Access<VSYRecord>(*engine_, tableDef("VSY"), suite::VSY),
      }) {
  const char* lookups = std::getenv("DORKA_LOOKUPS");
  setBulkLookups(!(lookups && std::string_view(lookups) == "per-key"));
}

// The statements go before the engine they were prepared on.
Suite::~Suite() {
  latestSalaries_.reset();
  prepared_.clear();
  access_.reset();
}

void Suite::openAll() {
  for (Relate* relate : {&relate_.ARE, &relate_.ASCP, &relate_.ASE, &relate_.ASO, &relate_.CCO,
                         &relate_.CTB, &relate_.EMP, &relate_.EMV, &relate_.HSL, &relate_.OFI,
                         &relate_.RSI, &relate_.TIM, &relate_.TNM, &relate_.VEP, &relate_.VSY}) {
    relate->OpenRelation();
  }
}

void Suite::closeAll() {
  for (Relate* relate : {&relate_.ARE, &relate_.ASCP, &relate_.ASE, &relate_.ASO, &relate_.CCO,
                         &relate_.CTB, &relate_.EMP, &relate_.EMV, &relate_.HSL, &relate_.OFI,
                         &relate_.RSI, &relate_.TIM, &relate_.TNM, &relate_.VEP, &relate_.VSY}) {
    relate->CloseRelation();
  }
}

Statement& Suite::prepared(const std::string& sql) {
  auto& statement = prepared_[sql];
  if (!statement) statement = engine_->prepare(sql);
  return *statement;
}

}  // namespace dorka::suite

namespace dorka::suite {

void Suite::setBulkLookups(bool on) {
  bulkLookups_ = on;
  AccessObjects& a = *access_;
  for (AccessBase* table : {static_cast<AccessBase*>(&a.ARE), static_cast<AccessBase*>(&a.CCO),
                            static_cast<AccessBase*>(&a.OFI), static_cast<AccessBase*>(&a.RSI),
                            static_cast<AccessBase*>(&a.CTB), static_cast<AccessBase*>(&a.TNM),
                            static_cast<AccessBase*>(&a.TIM)}) {
    table->setBulkReading(on ? BulkReading::WholeTable : BulkReading::None);
  }
  for (AccessBase* table : {static_cast<AccessBase*>(&a.ASE), static_cast<AccessBase*>(&a.EMV)}) {
    table->setBulkReading(on ? BulkReading::EmployeeOrder : BulkReading::None);
  }
  latestSalaries_.reset();
}

void Suite::endBulkReading() {
  AccessObjects& a = *access_;
  for (AccessBase* table : {static_cast<AccessBase*>(&a.ARE), static_cast<AccessBase*>(&a.ASCP),
                            static_cast<AccessBase*>(&a.ASE), static_cast<AccessBase*>(&a.ASO),
                            static_cast<AccessBase*>(&a.CCO), static_cast<AccessBase*>(&a.CTB),
                            static_cast<AccessBase*>(&a.EMP), static_cast<AccessBase*>(&a.EMV),
                            static_cast<AccessBase*>(&a.HSL), static_cast<AccessBase*>(&a.OFI),
                            static_cast<AccessBase*>(&a.RSI), static_cast<AccessBase*>(&a.TIM),
                            static_cast<AccessBase*>(&a.TNM), static_cast<AccessBase*>(&a.VEP),
                            static_cast<AccessBase*>(&a.VSY)}) {
    table->endBulkReading();
  }
  latestSalaries_.reset();
  latestSalariesSnapshot_ = 0;
}

Served Suite::latestSalary(std::string_view employee, HSLRecord& out) {
  if (!bulkLookups_) return Served::Unknown;
  const std::uint64_t snapshot = engine_->readSnapshot();
  if (snapshot == 0) {
    latestSalaries_.reset();
    return Served::Unknown;
  }
  if (!latestSalaries_ || latestSalariesSnapshot_ != snapshot) {
    latestSalaries_.reset();
    latestSalaries_ = std::make_unique<LatestSalaries>(*engine_);
    latestSalariesSnapshot_ = snapshot;
  }
  return latestSalaries_->find(employee, out);
}

}  // namespace dorka::suite
