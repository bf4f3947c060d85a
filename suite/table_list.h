#pragma once
// The fifteen suite tables, each described here and nowhere else, in the order in which the
// module opens them. Everything else about a table is made from these lines: its record buffer
// and the buffer's members (suite/tables.h), its definition for the engines (allTables()), its
// look-up key (suite/access.h) and its ACCESS and RELATE objects (suite/suite.h).
//
// DORKA_SUITE_TABLES(TABLE, KEY, COLUMN) expands, per table, to
//   TABLE(name, KEY(the look-up key's name) or DORKA_NO_KEY, bulk reading, columns)
// where `columns` is, per column in the table's order,
//   COLUMN(name, kind, width, role)
//   kind:  Code (trailing blanks never count; `width` is the code's width), Text, Real,
//          Date (held as a day number); `width` is 0 but for codes
//   role:  Key (a column of the primary key, which keeps the columns' order) or Data
// The bulk reading says how the look-ups by key are served inside a read snapshot (see
// BulkReading in suite/tables.h). The macros given as TABLE, KEY and COLUMN make what the
// caller needs from these facts; for a table without a look-up key the key argument is empty.

// clang-format off
#define DORKA_SUITE_TABLES(TABLE, KEY, COLUMN)                                                     \
  TABLE(ARE, KEY(ARELLAVE), WholeTable,                                                            \
        COLUMN(CODIGO,        Code, 20, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(ASCP, DORKA_NO_KEY, None,                                                                  \
        COLUMN(ASOCIACION,    Code,  4, Key)                                                       \
        COLUMN(CONCEPTO,      Code,  4, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(ASE, KEY(ASELLAVE), EmployeeOrder,                                                         \
        COLUMN(EMPLEADO,      Code, 20, Key)                                                       \
        COLUMN(ASOCIACION,    Code,  4, Key)                                                       \
        COLUMN(CONCEPTO,      Code,  4, Key)                                                       \
        COLUMN(VALOR,         Real,  0, Data))                                                     \
  TABLE(ASO, KEY(ASOLLAVE), None,                                                                  \
        COLUMN(CODIGO,        Code,  4, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(CCO, KEY(CCOLLAVE), WholeTable,                                                            \
        COLUMN(CODIGO,        Code, 20, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data)                                                      \
        COLUMN(PEP,           Text,  0, Data))                                                     \
  TABLE(CTB, KEY(CTBLLAVE), WholeTable,                                                            \
        COLUMN(CODIGO,        Code,  4, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(EMP, DORKA_NO_KEY, None,                                                                   \
        COLUMN(EMPLEADO,      Code, 20, Key)                                                       \
        COLUMN(APELLIDO,      Text,  0, Data)                                                      \
        COLUMN(NOMBRE,        Text,  0, Data)                                                      \
        COLUMN(Rel_Sindical,  Code, 20, Data)                                                      \
        COLUMN(ESTADO,        Code,  1, Data)                                                      \
        COLUMN(AREA,          Code, 20, Data)                                                      \
        COLUMN(CCOSTO,        Code, 20, Data)                                                      \
        COLUMN(OFICIO,        Code, 20, Data)                                                      \
        COLUMN(CEDULA,        Code, 20, Data)                                                      \
        COLUMN(TIPO_CONTRATO, Code, 20, Data)                                                      \
        COLUMN(TIPO_NOMINA,   Code, 20, Data)                                                      \
        COLUMN(TIPO_SALARIO,  Code, 20, Data)                                                      \
        COLUMN(F_NACIMIENTO,  Date,  0, Data)                                                      \
        COLUMN(F_INGRESO,     Date,  0, Data)                                                      \
        COLUMN(F_ULT_AUMENTO, Date,  0, Data))                                                     \
  TABLE(EMV, KEY(EMVLLAVE), EmployeeOrder,                                                         \
        COLUMN(EMPLEADO,      Code, 20, Key)                                                       \
        COLUMN(VARIABLE,      Code, 20, Key)                                                       \
        COLUMN(VALOR,         Text,  0, Data))                                                     \
  TABLE(HSL, DORKA_NO_KEY, None,                                                                   \
        COLUMN(EMPLEADO,      Code, 20, Key)                                                       \
        COLUMN(FECHA,         Date,  0, Key)                                                       \
        COLUMN(SALARIO,       Real,  0, Data))                                                     \
  TABLE(OFI, KEY(OFILLAVE), WholeTable,                                                            \
        COLUMN(GRUPO,         Code, 20, Key)                                                       \
        COLUMN(CODIGO,        Code, 20, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(RSI, KEY(RSILLAVE), WholeTable,                                                            \
        COLUMN(CODIGO,        Code, 20, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(TIM, KEY(TIMLLAVE), WholeTable,                                                            \
        COLUMN(TABLA,         Code,  2, Key)                                                       \
        COLUMN(NIVEL,         Real,  0, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data)                                                      \
        COLUMN(MINIMO,        Real,  0, Data)                                                      \
        COLUMN(MAXIMO,        Real,  0, Data))                                                     \
  TABLE(TNM, KEY(TNMLLAVE), WholeTable,                                                            \
        COLUMN(CODIGO,        Code,  4, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data)                                                      \
        COLUMN(FACTOR_MULT,   Real,  0, Data)                                                      \
        COLUMN(FACTOR_DIV1,   Real,  0, Data)                                                      \
        COLUMN(FACTOR_DIV2,   Real,  0, Data))                                                     \
  TABLE(VEP, KEY(VEPLLAVE), None,                                                                  \
        COLUMN(CODIGO,        Code, 20, Key)                                                       \
        COLUMN(DESCRIPCION,   Text,  0, Data))                                                     \
  TABLE(VSY, DORKA_NO_KEY, None,                                                                   \
        COLUMN(PCT_INTEGRAL,  Real,  0, Data)                                                      \
        COLUMN(TIPO_INTEGRAL, Code, 20, Data))
// clang-format on

// A TABLE, KEY or COLUMN that makes nothing.
#define DORKA_SUITE_NOTHING(...)
#define DORKA_NO_KEY
