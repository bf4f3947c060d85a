// Key fetches on both engines: trailing blanks never count, compound keys, keys that no code
// can equal, the fetch counter and the direct fetch's error state.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using namespace std::string_literals;
using suite::Key;
using suite::tableDef;
using suite::TableWriter;

class FetchByKeyTest : public EngineTest {
 protected:
  // A small suite: codes stored with and without trailing blanks.
  std::unique_ptr<suite::Suite> suiteWithCodes() {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    engine->beginWrite();
    TableWriter rsi(*engine, tableDef("RSI"));
    rsi.insert({"AB  ", "Stored with blanks"});
    rsi.insert({"01", "Sindicato Uno"});
    rsi.insert({"ABCDEFGHIJKLMNOPQRST", "Twenty characters"});
    TableWriter are(*engine, tableDef("ARE"));
    are.insert({"A1", "Área Uno"});
    are.insert({"PROD", "Producción"});
    TableWriter tnm(*engine, tableDef("TNM"));
    tnm.insert({"MENS", "Mensual", 30.0, 1.0, 30.0});
    tnm.insert({"Q", "Quincenal", 2.0, 1.0, 1.0});
    TableWriter ase(*engine, tableDef("ASE"));
    ase.insert({"E1", "LEAS", "0001", 300000.5});
    ase.insert({"E1", "LEAS", "0002", 7.0});
    ase.insert({"E2", "LEAS", "0001", 11.0});
    ase.insert({"E1", "PC", "1", 42.0});
    TableWriter emv(*engine, tableDef("EMV"));
    emv.insert({"E1", "NIVEL", "7"});
    emv.insert({"E1", "HAY", "512"});
    emv.insert({"E2", "NIVEL", "3"});
    TableWriter ofi(*engine, tableDef("OFI"));
    ofi.insert({"", "OF1", "Oficio sin grupo"});
    ofi.insert({"G1", "OF1", "Oficio del grupo G1"});
    ofi.insert({"", "COORD-LOGISTICA", "Coordinador de logística"});
    TableWriter tim(*engine, tableDef("TIM"));
    tim.insert({"01", 7.0, "Nivel 7", 625000.0, 937500.0});
    tim.insert({"01", 7.5, "Nivel 7.5", 1.0, 2.0});
    tim.insert({"02", 7.0, "Otra tabla", 3.0, 4.0});
    engine->commit();
    return openSuite();
  }
};

TEST_P(FetchByKeyTest, TrailingBlanksNeverCountInEitherDirection) {
  auto s = suiteWithCodes();
  auto& rsi = s->ACCESS().RSI;
  struct Case {
    std::string key, description;
  } cases[] = {
      {"AB", "Stored with blanks"},        // key shorter than the stored code
      {"AB      ", "Stored with blanks"},  // more blanks than the stored code
      {"01  ", "Sindicato Uno"},           // key with blanks, stored without
      {"ABCDEFGHIJKLMNOPQRST", "Twenty characters"},
  };
  for (const Case& c : cases) {
    suite::RSI.clear();
    suite::RSI.CODIGO = c.key;
    ASSERT_EQ(rsi.FetchByKey(Key::RSILLAVE), 0) << "key '" << c.key << "'";
    EXPECT_EQ(suite::RSI.DESCRIPCION, c.description);
  }
  // The area key is a 4-character cache: "A1  " finds the stored "A1".
  suite::ARE.CODIGO = "A1  ";
  ASSERT_EQ(s->ACCESS().ARE.FetchByKey(Key::ARELLAVE), 0);
  EXPECT_EQ(suite::ARE.DESCRIPCION, "Área Uno");
  // A code read back has no padding on either engine.
  EXPECT_EQ(suite::ARE.CODIGO, "A1");
  suite::RSI.CODIGO = "AB";
  ASSERT_EQ(rsi.FetchByKey(Key::RSILLAVE), 0);
  EXPECT_EQ(suite::RSI.CODIGO, "AB");
}

TEST_P(FetchByKeyTest, AMissOrAnImpossibleKeyLeavesTheBufferAsItWas) {
  auto s = suiteWithCodes();
  auto& tnm = s->ACCESS().TNM;
  const std::string impossible[] = {
      "MENSX",           // longer than CHAR(4): must not fail, matches nothing
      "MENS         X",  // longer, with the extra characters after blanks
      "ME\0NS"s,         // a NUL: PostgreSQL would compare only "ME"
      "MENS\0"s,         // a NUL after the code
      "\xff\xfe",        // not UTF-8: PostgreSQL would refuse it
      "NADA",            // simply absent
      " MENS",           // leading blanks do count
      "mens",            // case counts (byte order)
  };
  for (const std::string& key : impossible) {
    suite::TNM.clear();
    suite::TNM.CODIGO = key;
    suite::TNM.DESCRIPCION = "as it was";
    suite::TNM.FACTOR_MULT = 99;
    EXPECT_EQ(tnm.FetchByKey(Key::TNMLLAVE), 35) << "key of " << key.size() << " bytes";
    EXPECT_EQ(suite::TNM.CODIGO, key);
    EXPECT_EQ(suite::TNM.DESCRIPCION, "as it was");
    EXPECT_EQ(suite::TNM.FACTOR_MULT, 99);
  }
  // The table still answers afterwards (no failed statement left behind).
  suite::TNM.CODIGO = "Q";
  ASSERT_EQ(tnm.FetchByKey(Key::TNMLLAVE), 0);
  EXPECT_EQ(suite::TNM.FACTOR_MULT, 2.0);
  EXPECT_EQ(suite::TNM.DESCRIPCION, "Quincenal");
}

TEST_P(FetchByKeyTest, KeysThatNoCodeCanEqualNeverReachTheEngine) {
  auto s = suiteWithCodes();
  auto& tnm = s->ACCESS().TNM;
  suite::TNM.CODIGO = "ME\0NS"s;
  EXPECT_EQ(tnm.FetchByKey(Key::TNMLLAVE), 35);
  suite::TNM.CODIGO = "\xc3";  // a lead byte without its continuation
  EXPECT_EQ(tnm.FetchByKey(Key::TNMLLAVE), 35);
  EXPECT_EQ(tnm.fetches(), 0);
  suite::TNM.CODIGO = "NADA";
  EXPECT_EQ(tnm.FetchByKey(Key::TNMLLAVE), 35);
  suite::TNM.CODIGO = "MENS";
  EXPECT_EQ(tnm.FetchByKey(Key::TNMLLAVE), 0);
  EXPECT_EQ(tnm.fetches(), 2);
}

TEST_P(FetchByKeyTest, CompoundKeysMatchOnEveryColumn) {
  auto s = suiteWithCodes();
  auto& a = s->ACCESS();

  struct AseCase {
    std::string employee, association, concept_;
    int status;
    double value;
  } aseCases[] = {
      {"E1", "LEAS", "0001", 0, 300000.5},
      {"E1", "LEAS", "0002", 0, 7.0},
      {"E2", "LEAS", "0001", 0, 11.0},
      {"E1", "PC  ", "1   ", 0, 42.0},  // 4-character fixed texts with blanks
      {"E2", "LEAS", "0002", 35, 0.0},
      {"E1", "LEAS", "", 35, 0.0},
  };
  for (const AseCase& c : aseCases) {
    suite::ASE.clear();
    suite::ASE.EMPLEADO = c.employee, suite::ASE.ASOCIACION = c.association;
    suite::ASE.CONCEPTO = c.concept_;
    EXPECT_EQ(a.ASE.FetchByKey(Key::ASELLAVE), c.status)
        << c.employee << "/" << c.association << "/" << c.concept_;
    EXPECT_EQ(suite::ASE.VALOR, c.value);
  }

  suite::EMV.clear();
  suite::EMV.EMPLEADO = "E1";
  suite::EMV.VARIABLE = "HAY                 ";  // all 20 characters of the dialog's field
  ASSERT_EQ(a.EMV.FetchByKey(Key::EMVLLAVE), 0);
  EXPECT_EQ(suite::EMV.VALOR, "512");
  suite::EMV.EMPLEADO = "E2";
  suite::EMV.VARIABLE = "HAY";
  EXPECT_EQ(a.EMV.FetchByKey(Key::EMVLLAVE), 35);

  // Jobs are looked up with GRUPO blank, as the cleared buffer holds it.
  suite::OFI.clear();
  suite::OFI.CODIGO = "OF1";
  ASSERT_EQ(a.OFI.FetchByKey(Key::OFILLAVE), 0);
  EXPECT_EQ(suite::OFI.DESCRIPCION, "Oficio sin grupo");
  EXPECT_EQ(suite::OFI.GRUPO, "");
  suite::OFI.clear();
  suite::OFI.CODIGO = "COORD-LOGISTICA";
  ASSERT_EQ(a.OFI.FetchByKey(Key::OFILLAVE), 0);
  EXPECT_EQ(suite::OFI.DESCRIPCION, "Coordinador de logística");

  struct TimCase {
    std::string table;
    double level;
    int status;
    double minimum;
  } timCases[] = {
      {"01", 7.0, 0, 625000.0}, {"01", 7.5, 0, 1.0},  {"02", 7.0, 0, 3.0},
      {"01", 8.0, 35, 0.0},     {"01", 0.0, 35, 0.0}, {"03", 7.0, 35, 0.0},
  };
  for (const TimCase& c : timCases) {
    suite::TIM.clear();
    suite::TIM.TABLA = c.table;
    suite::TIM.NIVEL = c.level;
    EXPECT_EQ(a.TIM.FetchByKey(Key::TIMLLAVE), c.status) << c.table << "/" << c.level;
    EXPECT_EQ(suite::TIM.MINIMO, c.minimum);
  }
}

TEST_P(FetchByKeyTest, AKeyOfAnotherTableIsAProgrammingError) {
  auto s = suiteWithCodes();
  EXPECT_THROW(s->ACCESS().RSI.FetchByKey(Key::ARELLAVE), std::invalid_argument);
  EXPECT_EQ(s->ACCESS().RSI.fetches(), 0);
}

TEST_P(FetchByKeyTest, TheDirectFetchKeepsItsOutcome) {
  auto s = suiteWithCodes();
  auto& rsi = s->ACCESS().RSI;
  suite::RSI.CODIGO = "77";
  EXPECT_EQ(rsi.Fetch(Key::RSILLAVE), 35);
  EXPECT_EQ(rsi.ErrorCode(), 35);
  EXPECT_NE(rsi.Error().find("RSI"), std::string::npos) << rsi.Error();
  suite::RSI.CODIGO = "01";
  EXPECT_EQ(rsi.Fetch(Key::RSILLAVE), 0);
  EXPECT_EQ(rsi.ErrorCode(), 0);
  EXPECT_EQ(rsi.Error(), "");
  EXPECT_EQ(suite::RSI.DESCRIPCION, "Sindicato Uno");
}

TEST_P(FetchByKeyTest, TheFetchCounterCountsWhatReachesTheEngine) {
  auto s = suiteWithCodes();
  auto& ase = s->ACCESS().ASE;
  suite::ASE.EMPLEADO = "E1", suite::ASE.ASOCIACION = "LEAS", suite::ASE.CONCEPTO = "0001";
  for (int i = 0; i < 3; ++i) ase.FetchByKey(Key::ASELLAVE);
  suite::ASE.CONCEPTO = "9999";
  ase.FetchByKey(Key::ASELLAVE);
  EXPECT_EQ(ase.fetches(), 4);
  EXPECT_EQ(s->ACCESS().TNM.fetches(), 0);
}

// Each thread has its own buffers; a session fills the buffers of the thread that opened it.
TEST_P(FetchByKeyTest, ASessionUsesTheBuffersOfItsOwnThread) {
  auto s = suiteWithCodes();
  suite::RSI.CODIGO = "01";
  std::string seenThere, codeThere;
  std::thread other([&] {
    auto there = openSuite();
    suite::RSI.CODIGO = "AB";
    if (there->ACCESS().RSI.FetchByKey(Key::RSILLAVE) == 0) seenThere = suite::RSI.DESCRIPCION;
    codeThere = suite::RSI.CODIGO;
  });
  other.join();
  EXPECT_EQ(seenThere, "Stored with blanks");
  EXPECT_EQ(codeThere, "AB");
  EXPECT_EQ(suite::RSI.CODIGO, "01");
  EXPECT_EQ(suite::RSI.DESCRIPCION, "");
  ASSERT_EQ(s->ACCESS().RSI.FetchByKey(Key::RSILLAVE), 0);
  EXPECT_EQ(suite::RSI.DESCRIPCION, "Sindicato Uno");
}

INSTANTIATE_ENGINE_TESTS(FetchByKeyTest);

}  // namespace
}  // namespace dorka::testing
