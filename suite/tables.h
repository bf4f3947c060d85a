#pragma once
// The fifteen suite tables: their definitions, and one record buffer per table per thread.
// Clearing a buffer makes every text blank (empty) and every number 0.
#include <cstdint>
#include <string>
#include <vector>

namespace dorka::suite {

enum class ColumnKind {
  Code,  // SQLite TEXT COLLATE RTRIM; PostgreSQL CHAR(width) COLLATE "C"
  Text,
  Real,
  Date  // read as a day number
};

struct ColumnDef {
  const char* name;
  ColumnKind kind;
  int width;  // codes only: the column's width; a key column's terminated-text capacity is width +
              // 1
};

struct TableDef {
  const char* name;
  std::vector<ColumnDef> columns;
  std::vector<int> primaryKey;  // column indexes
};

// The definitions, in the order in which the module opens the tables:
// ARE, ASCP, ASE, ASO, CCO, CTB, EMP, EMV, HSL, OFI, RSI, TIM, TNM, VEP, VSY.
const std::vector<TableDef>& allTables();
const TableDef& tableDef(const char* name);

// Record buffers. Members are named as the columns; dates are day numbers.
struct EMPRecord {
  std::string EMPLEADO, APELLIDO, NOMBRE, Rel_Sindical, ESTADO, AREA, CCOSTO, OFICIO, CEDULA,
      TIPO_CONTRATO, TIPO_NOMINA, TIPO_SALARIO;
  std::int32_t F_NACIMIENTO = 0, F_INGRESO = 0, F_ULT_AUMENTO = 0;
  void clear() { *this = {}; }
};
struct VSYRecord {
  double PCT_INTEGRAL = 0;
  std::string TIPO_INTEGRAL;
  void clear() { *this = {}; }
};
struct RSIRecord {
  std::string CODIGO, DESCRIPCION;
  void clear() { *this = {}; }
};
struct ARERecord {
  std::string CODIGO, DESCRIPCION;
  void clear() { *this = {}; }
};
struct CCORecord {
  std::string CODIGO, DESCRIPCION, PEP;
  void clear() { *this = {}; }
};
struct OFIRecord {
  std::string GRUPO, CODIGO, DESCRIPCION;
  void clear() { *this = {}; }
};
struct CTBRecord {
  std::string CODIGO, DESCRIPCION;
  void clear() { *this = {}; }
};
struct TNMRecord {
  std::string CODIGO, DESCRIPCION;
  double FACTOR_MULT = 0, FACTOR_DIV1 = 0, FACTOR_DIV2 = 0;
  void clear() { *this = {}; }
};
struct HSLRecord {
  std::string EMPLEADO;
  std::int32_t FECHA = 0;
  double SALARIO = 0;
  void clear() { *this = {}; }
};
struct ASERecord {
  std::string EMPLEADO, ASOCIACION, CONCEPTO;
  double VALOR = 0;
  void clear() { *this = {}; }
};
struct EMVRecord {
  std::string EMPLEADO, VARIABLE, VALOR;
  void clear() { *this = {}; }
};
struct TIMRecord {
  std::string TABLA;
  double NIVEL = 0;
  std::string DESCRIPCION;
  double MINIMO = 0, MAXIMO = 0;
  void clear() { *this = {}; }
};
struct ASORecord {
  std::string CODIGO, DESCRIPCION;
  void clear() { *this = {}; }
};
struct ASCPRecord {
  std::string ASOCIACION, CONCEPTO, DESCRIPCION;
  void clear() { *this = {}; }
};
struct VEPRecord {
  std::string CODIGO, DESCRIPCION;
  void clear() { *this = {}; }
};

// The current-row buffers of this thread.
extern thread_local EMPRecord EMP;
extern thread_local VSYRecord VSY;
extern thread_local RSIRecord RSI;
extern thread_local ARERecord ARE;
extern thread_local CCORecord CCO;
extern thread_local OFIRecord OFI;
extern thread_local CTBRecord CTB;
extern thread_local TNMRecord TNM;
extern thread_local HSLRecord HSL;
extern thread_local ASERecord ASE;
extern thread_local EMVRecord EMV;
extern thread_local TIMRecord TIM;
extern thread_local ASORecord ASO;
extern thread_local ASCPRecord ASCP;
extern thread_local VEPRecord VEP;

// Terminated-text capacities of the key columns (width + 1).
namespace capacity {
inline constexpr int CODE20 = 21;
inline constexpr int CODE4 = 5;
inline constexpr int CODE2 = 3;
}  // namespace capacity

}  // namespace dorka::suite
