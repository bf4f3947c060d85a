#include "suite/tables.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "suite/code_text.h"

namespace dorka::suite {

namespace {

constexpr ColumnDef code(const char* name, int width) {
  return {name, ColumnKind::Code, width};
}
constexpr ColumnDef text(const char* name) {
  return {name, ColumnKind::Text, 0};
}
constexpr ColumnDef real(const char* name) {
  return {name, ColumnKind::Real, 0};
}
constexpr ColumnDef date(const char* name) {
  return {name, ColumnKind::Date, 0};
}

std::vector<TableDef> makeTables() {
  return {
      {"ARE", {code("CODIGO", 20), text("DESCRIPCION")}, {0}},
      {"ASCP", {code("ASOCIACION", 4), code("CONCEPTO", 4), text("DESCRIPCION")}, {0, 1}},
      {"ASE",
       {code("EMPLEADO", 20), code("ASOCIACION", 4), code("CONCEPTO", 4), real("VALOR")},
       {0, 1, 2}},
      {"ASO", {code("CODIGO", 4), text("DESCRIPCION")}, {0}},
      {"CCO", {code("CODIGO", 20), text("DESCRIPCION"), text("PEP")}, {0}},
      {"CTB", {code("CODIGO", 4), text("DESCRIPCION")}, {0}},
      {"EMP",
       {code("EMPLEADO", 20), text("APELLIDO"), text("NOMBRE"), code("Rel_Sindical", 20),
        code("ESTADO", 1), code("AREA", 20), code("CCOSTO", 20), code("OFICIO", 20),
        code("CEDULA", 20), code("TIPO_CONTRATO", 20), code("TIPO_NOMINA", 20),
        code("TIPO_SALARIO", 20), date("F_NACIMIENTO"), date("F_INGRESO"), date("F_ULT_AUMENTO")},
       {0}},
      {"EMV", {code("EMPLEADO", 20), code("VARIABLE", 20), text("VALOR")}, {0, 1}},
      {"HSL", {code("EMPLEADO", 20), date("FECHA"), real("SALARIO")}, {0, 1}},
      {"OFI", {code("GRUPO", 20), code("CODIGO", 20), text("DESCRIPCION")}, {0, 1}},
      {"RSI", {code("CODIGO", 20), text("DESCRIPCION")}, {0}},
      {"TIM",
       {code("TABLA", 2), real("NIVEL"), text("DESCRIPCION"), real("MINIMO"), real("MAXIMO")},
       {0, 1}},
      {"TNM",
       {code("CODIGO", 4), text("DESCRIPCION"), real("FACTOR_MULT"), real("FACTOR_DIV1"),
        real("FACTOR_DIV2")},
       {0}},
      {"VEP", {code("CODIGO", 20), text("DESCRIPCION")}, {0}},
      {"VSY", {real("PCT_INTEGRAL"), code("TIPO_INTEGRAL", 20)}, {}},
  };
}

}  // namespace

const std::vector<TableDef>& allTables() {
  static const std::vector<TableDef> tables = makeTables();
  return tables;
}

const TableDef& tableDef(const char* name) {
  const std::string_view wanted(name ? name : "");
  for (const TableDef& def : allTables()) {
    if (sameIdentifier(wanted, def.name)) return def;
  }
  throw std::invalid_argument("no suite table is named '" + std::string(wanted) + "'");
}

thread_local EMPRecord EMP;
thread_local VSYRecord VSY;
thread_local RSIRecord RSI;
thread_local ARERecord ARE;
thread_local CCORecord CCO;
thread_local OFIRecord OFI;
thread_local CTBRecord CTB;
thread_local TNMRecord TNM;
thread_local HSLRecord HSL;
thread_local ASERecord ASE;
thread_local EMVRecord EMV;
thread_local TIMRecord TIM;
thread_local ASORecord ASO;
thread_local ASCPRecord ASCP;
thread_local VEPRecord VEP;

}  // namespace dorka::suite
