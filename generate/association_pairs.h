#pragma once
// The five allowances the run reads through association:concept pairs of the procedure's
// variables (amounts.cpp): one row each for every front end, the demo company's codes among
// them.
#include <cstddef>

#include "generate/loc.h"
#include "suite/demo_database.h"

namespace dorka {

struct AssociationPair {
  const char* option;           // the command line's option, "--leasing"
  const char* help;             // its help, naming the dialog's prompt
  FixedText Loc::*association;  // LOC:ASC..., an ASO code
  FixedText Loc::*conceptCode;  // LOC:CPT..., a concept of the association (ASCP)
  const char* const* demo;      // the demo company's association and concept
};

inline constexpr AssociationPair kAssociationPairs[] = {
    {"--leasing", "Asociacion:concepto del leasing, 4 caracteres cada uno (\"Leasing :\")",
     &Loc::ASCLEA, &Loc::CPTLEA, suite::demo::Leasing},
    {"--field-payroll", "Asociacion:concepto de la prima de campo nomina (\"Prima de Campo :\")",
     &Loc::ASCCMPNMN, &Loc::CPTCMPNMN, suite::demo::FieldPayroll},
    {"--field-works",
     "Asociacion:concepto de la prima de campo obra (\"Prima de Campo :\", derecha)",
     &Loc::ASCCMPOBR, &Loc::CPTCMPOBR, suite::demo::FieldWorks},
    {"--vehicle", "Asociacion:concepto del sostenimiento de vehiculo (\"Sostenimiento :\")",
     &Loc::ASCVEH, &Loc::CPTVEH, suite::demo::Vehicle},
    {"--motorcycle", "Asociacion:concepto del sostenimiento de moto (\"Sostenimiento :\", derecha)",
     &Loc::ASCMOT, &Loc::CPTMOT, suite::demo::Motorcycle},
};
inline constexpr std::size_t kAssociationPairCount = std::size(kAssociationPairs);

// The pair of the two variables, for front ends that know their fields.
constexpr const AssociationPair& associationPair(FixedText Loc::*association) {
  for (const AssociationPair& pair : kAssociationPairs) {
    if (pair.association == association) return pair;
  }
  throw "not an association variable";  // at compile time: not a constant expression
}

}  // namespace dorka
