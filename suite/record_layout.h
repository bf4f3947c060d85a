#pragma once
// Which member of a table's record buffer holds which column: one entry per column, in the
// order of the table's definition.
#include <cstdint>
#include <string>
#include <vector>

#include "suite/tables.h"

namespace dorka::suite {

template <class Record>
struct Member {
  std::string Record::*text = nullptr;  // codes and texts
  double Record::*real = nullptr;       // reals
  std::int32_t Record::*day = nullptr;  // dates, as day numbers

  bool holds(ColumnKind kind) const {
    switch (kind) {
      case ColumnKind::Code:
      case ColumnKind::Text:
        return text != nullptr;
      case ColumnKind::Real:
        return real != nullptr;
      case ColumnKind::Date:
        return day != nullptr;
    }
    return false;
  }
};

template <class Record>
Member<Record> member(std::string Record::*text) {
  return {text, nullptr, nullptr};
}
template <class Record>
Member<Record> member(double Record::*real) {
  return {nullptr, real, nullptr};
}
template <class Record>
Member<Record> member(std::int32_t Record::*day) {
  return {nullptr, nullptr, day};
}

template <class Record>
struct RecordLayout {
  const char* table;
  std::vector<Member<Record>> members;
};

template <class Record>
const RecordLayout<Record>& recordLayout();

#define DORKA_RECORD_LAYOUT(Table, ...)                                     \
  template <>                                                               \
  inline const RecordLayout<Table##Record>& recordLayout<Table##Record>() { \
    using R = Table##Record;                                                \
    static const RecordLayout<R> layout{#Table, {__VA_ARGS__}};             \
    return layout;                                                          \
  }

DORKA_RECORD_LAYOUT(ARE, member(&R::CODIGO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(ASCP, member(&R::ASOCIACION), member(&R::CONCEPTO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(ASE, member(&R::EMPLEADO), member(&R::ASOCIACION), member(&R::CONCEPTO),
                    member(&R::VALOR))
DORKA_RECORD_LAYOUT(ASO, member(&R::CODIGO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(CCO, member(&R::CODIGO), member(&R::DESCRIPCION), member(&R::PEP))
DORKA_RECORD_LAYOUT(CTB, member(&R::CODIGO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(EMP, member(&R::EMPLEADO), member(&R::APELLIDO), member(&R::NOMBRE),
                    member(&R::Rel_Sindical), member(&R::ESTADO), member(&R::AREA),
                    member(&R::CCOSTO), member(&R::OFICIO), member(&R::CEDULA),
                    member(&R::TIPO_CONTRATO), member(&R::TIPO_NOMINA), member(&R::TIPO_SALARIO),
                    member(&R::F_NACIMIENTO), member(&R::F_INGRESO), member(&R::F_ULT_AUMENTO))
DORKA_RECORD_LAYOUT(EMV, member(&R::EMPLEADO), member(&R::VARIABLE), member(&R::VALOR))
DORKA_RECORD_LAYOUT(HSL, member(&R::EMPLEADO), member(&R::FECHA), member(&R::SALARIO))
DORKA_RECORD_LAYOUT(OFI, member(&R::GRUPO), member(&R::CODIGO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(RSI, member(&R::CODIGO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(TIM, member(&R::TABLA), member(&R::NIVEL), member(&R::DESCRIPCION),
                    member(&R::MINIMO), member(&R::MAXIMO))
DORKA_RECORD_LAYOUT(TNM, member(&R::CODIGO), member(&R::DESCRIPCION), member(&R::FACTOR_MULT),
                    member(&R::FACTOR_DIV1), member(&R::FACTOR_DIV2))
DORKA_RECORD_LAYOUT(VEP, member(&R::CODIGO), member(&R::DESCRIPCION))
DORKA_RECORD_LAYOUT(VSY, member(&R::PCT_INTEGRAL), member(&R::TIPO_INTEGRAL))

#undef DORKA_RECORD_LAYOUT

}  // namespace dorka::suite
