#pragma once
// A small company for the run's tests: a few rows per table, named for what they show, loaded
// into either engine. Each test adds the rows its case needs.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "suite/engine.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace dorka::testing {

struct Employee {
  std::string EMPLEADO;
  std::string APELLIDO = "Perez";
  std::string NOMBRE = "Ana";
  std::string Rel_Sindical = "01";
  std::string ESTADO = "";
  std::string AREA = "A1";
  std::string CCOSTO = "CC1";
  std::string OFICIO = "OF1";
  std::string CEDULA = "1234567";
  std::string TIPO_CONTRATO = "IND";
  std::string TIPO_NOMINA = "MENS";
  std::string TIPO_SALARIO = "ORD";
  std::optional<std::string> F_NACIMIENTO = "1980-05-20";
  std::optional<std::string> F_INGRESO = "2010-03-01";
  std::optional<std::string> F_ULT_AUMENTO = "2025-03-15";
};

class Company {
 public:
  using Value = suite::Value;

  // Code tables every case shares: union relation 01, area A1, cost centre CC1, job OF1,
  // contract IND, monthly payroll MENS (30 / 1 / 30), system variables (25 %, "INT"),
  // variables NIVEL and HAY.
  static Company basic() {
    Company c;
    c.add("VSY", {25.0, "INT"});
    c.add("RSI", {"01", "Sindicato Uno"});
    c.add("ARE", {"A1", "Area Uno"});
    c.add("CCO", {"CC1", "Centro Uno", "PEP-001"});
    c.add("OFI", {"", "OF1", "Oficio Uno"});
    c.add("CTB", {"IND", "Indefinido"});
    c.add("TNM", {"MENS", "Mensual", 30.0, 1.0, 30.0});
    c.add("VEP", {"NIVEL", "Nivel salarial"});
    c.add("VEP", {"HAY", "Evaluacion HAY"});
    return c;
  }

  Company& add(std::string table, std::vector<Value> row) {
    rows_.emplace_back(std::move(table), std::move(row));
    return *this;
  }
  Company& employee(const Employee& e) {
    auto date = [](const std::optional<std::string>& d) -> Value {
      if (d) return *d;
      return std::monostate{};
    };
    return add("EMP", {e.EMPLEADO, e.APELLIDO, e.NOMBRE, e.Rel_Sindical, e.ESTADO, e.AREA, e.CCOSTO,
                       e.OFICIO, e.CEDULA, e.TIPO_CONTRATO, e.TIPO_NOMINA, e.TIPO_SALARIO,
                       date(e.F_NACIMIENTO), date(e.F_INGRESO), date(e.F_ULT_AUMENTO)});
  }
  Company& salary(const std::string& employee, const std::string& date, double amount) {
    return add("HSL", {employee, date, amount});
  }
  Company& amount(const std::string& employee, const std::string& association,
                  const std::string& concept_, double value) {
    return add("ASE", {employee, association, concept_, value});
  }
  Company& variable(const std::string& employee, const std::string& variable,
                    const std::string& value) {
    return add("EMV", {employee, variable, value});
  }
  Company& band(const std::string& table, double level, double minimum, double maximum) {
    return add("TIM", {table, level, "Nivel", minimum, maximum});
  }

  // Creates the schema and inserts every row, in one transaction.
  void load(suite::Engine& engine) const {
    suite::createSchema(engine);
    engine.beginWrite();
    std::map<std::string, std::unique_ptr<suite::TableWriter>> writers;
    for (const auto& [table, row] : rows_) {
      auto& writer = writers[table];
      if (!writer) {
        writer = std::make_unique<suite::TableWriter>(engine, suite::tableDef(table.c_str()));
      }
      writer->insert(row);
    }
    engine.commit();
  }

 private:
  std::vector<std::pair<std::string, std::vector<Value>>> rows_;
};

}  // namespace dorka::testing
