#pragma once
// The demo company's fixed parts: names, organisation, code tables and salary scales.
#include <cstdint>

namespace dorka::suite::demo_company {

inline constexpr const char* kSurnames[] = {
    "García",    "Rodríguez", "Martínez",  "López",      "González", "Hernández", "Pérez",
    "Sánchez",   "Ramírez",   "Torres",    "Flórez",     "Gómez",    "Díaz",      "Muñoz",
    "Rojas",     "Moreno",    "Jiménez",   "Álvarez",    "Romero",   "Vargas",    "Castro",
    "Ruiz",      "Ortiz",     "Suárez",    "Peña",       "Núñez",    "Cárdenas",  "Quintero",
    "Ospina",    "Restrepo",  "Londoño",   "Zapata",     "Arango",   "Cardona",   "Henao",
    "Giraldo",   "Bedoya",    "Córdoba",   "Ibáñez",     "Montaño",  "Patiño",    "Salazar",
    "Velásquez", "Agudelo",   "Castañeda", "Ordóñez",    "Benítez",  "Cañas",     "Nieto",
    "Acuña",     "Muñetón",   "Valencia",  "Mejía",      "Cortés",   "Guzmán",    "Rincón",
    "Beltrán",   "Sarmiento", "Ramos",     "Herrera",    "Medina",   "Aguilar",   "Parra",
    "Osorio",    "Cifuentes", "Bermúdez",  "Villamizar", "Toro",     "Echeverri", "Duque",
};

inline constexpr const char* kMaleNames[] = {
    "José",     "Juan",     "Luis",     "Andrés", "Sebastián", "Nicolás", "Martín", "Héctor",
    "Óscar",    "Julián",   "Germán",   "Rubén",  "Ramón",     "Carlos",  "Jorge",  "Alejandro",
    "Felipe",   "Santiago", "Fernando", "Álvaro", "Jhon",      "Yeison",  "Tomás",  "Gustavo",
    "Mauricio", "Édgar",    "Wílmer",   "Jesús",  "Iñaki",     "Joaquín", "Ángel",  "David",
};
inline constexpr const char* kFemaleNames[] = {
    "María",   "Ana",    "Sofía",  "Camila",  "Valentina", "Ángela", "Mónica",  "Inés",
    "Íngrid",  "Diana",  "Paola",  "Natalia", "Daniela",   "Lucía",  "Marcela", "Gloria",
    "Yolanda", "Nubia",  "Carmen", "Rosa",    "Begoña",    "Isabel", "Elena",   "Patricia",
    "Adriana", "Dayana", "Leidy",  "Luz",     "Marina",    "Jimena", "Ximena",  "Estefanía",
};

struct Code {
  const char* code;
  const char* description;
};

// Union relations: employees also carry "09", which this table lacks.
inline constexpr Code kUnionRelations[] = {
    {"01", "Sindicato Nacional de Trabajadores de la Industria"},
    {"02", "Sindicato de Empleados de la Compañía"},
    {"03", "Asociación Sindical de Técnicos y Operarios"},
    {"04", "Personal no sindicalizado"},
    {"05", "Pacto colectivo"},
    {"06", "Personal de dirección, confianza y manejo"},
};
inline constexpr const char* kMissingUnionRelation = "09";

// Areas: codes of up to four characters, and one longer, which a 4-character key never finds.
struct Area {
  const char* code;
  const char* description;
  bool fieldWork;  // its people may earn field bonuses
};
inline constexpr Area kAreas[] = {
    {"ADM", "Administración", false},
    {"FIN", "Finanzas y Contabilidad", false},
    {"GH", "Gestión Humana", false},
    {"PROD", "Producción", true},
    {"MANT", "Mantenimiento", true},
    {"LOG", "Logística y Distribución", true},
    {"COM", "Comercial y Ventas", false},
    {"TI", "Tecnología de la Información", false},
    {"CAL", "Aseguramiento de Calidad", true},
    {"JUR", "Jurídica", false},
    {"SST", "Seguridad y Salud en el Trabajo", true},
    {"COMPRAS", "Compras y Abastecimiento", false},
};
// An area some employees carry that the ARE table lacks.
inline constexpr Code kMissingArea = {"AUD", "Auditoría interna"};

struct CostCentre {
  const char* code;
  const char* description;
  const char* pep;   // project element
  const char* area;  // where most of its people work
};
inline constexpr CostCentre kCostCentres[] = {
    {"1100", "Gerencia General", "P.0100.01", "ADM"},
    {"1200", "Contabilidad y Tesorería", "P.0100.02", "FIN"},
    {"1300", "Nómina y Bienestar", "P.0100.03", "GH"},
    {"2100", "Planta Bogotá - Línea 1", "P.0200.11", "PROD"},
    {"2110", "Planta Bogotá - Línea 2", "P.0200.12", "PROD"},
    {"2200", "Planta Cali - Empaque", "P.0200.21", "PROD"},
    {"2300", "Planta Barranquilla", "P.0200.31", "PROD"},
    {"3100", "Mantenimiento Mecánico", "P.0300.01", "MANT"},
    {"3200", "Mantenimiento Eléctrico", "P.0300.02", "MANT"},
    {"4100", "Centro de Distribución Funza", "P.0400.01", "LOG"},
    {"4200", "Flota y Transporte", "P.0400.02", "LOG"},
    {"5100", "Ventas Región Andina", "P.0500.01", "COM"},
    {"5200", "Ventas Región Caribe", "P.0500.02", "COM"},
    {"5300", "Mercadeo", "P.0500.03", "COM"},
    {"6100", "Infraestructura Tecnológica", "P.0600.01", "TI"},
    {"6200", "Desarrollo de Sistemas", "P.0600.02", "TI"},
    {"7100", "Laboratorio de Calidad", "P.0700.01", "CAL"},
    {"8100", "Proyecto Ampliación Planta Sur", "PEP-2026-AMP-001", "SST"},
    {"8200", "Proyecto Oleoducto Meta", "PEP-2025-OLM-014", "PROD"},
};
// A cost centre some employees carry that the CCO table lacks.
inline constexpr const char* kMissingCostCentre = "9900";

// Jobs (OFI rows with GRUPO blank), with the salary levels they span.
struct Job {
  const char* code;
  const char* description;
  int lowest, highest;
  bool plant;  // works in the field areas; paid by the fortnight or the day more often
  const char* onlyArea = nullptr;  // a job of one area only
};
inline constexpr Job kJobs[] = {
    {"AUX-ADM", "Auxiliar administrativo", 1, 3, false},
    {"ASIS-GER", "Asistente de gerencia", 3, 5, false},
    {"ANALISTA", "Analista", 5, 8, false},
    {"ANA-SR", "Analista sénior", 7, 10, false},
    {"PROF-ESP", "Profesional especializado", 8, 11, false},
    {"COORD", "Coordinador", 9, 12, false},
    {"JEFE-AREA", "Jefe de área", 11, 13, false},
    {"GERENTE", "Gerente", 13, 15, false},
    {"OPERARIO", "Operario de producción", 1, 3, true},
    {"OPER-MAQ", "Operador de máquina", 2, 4, true},
    {"TEC-MANT", "Técnico de mantenimiento", 3, 6, true},
    {"SUPERVISOR", "Supervisor de planta", 6, 9, true},
    {"CONDUCTOR", "Conductor de montacargas", 2, 4, true, "LOG"},
    {"VENDEDOR", "Ejecutivo de ventas", 4, 7, false, "COM"},
    // Codes longer than the file's 12-character column.
    {"COORD-LOGISTICA", "Coordinador de logística", 9, 12, true, "LOG"},
    {"ESPECIALISTA-TI", "Especialista en tecnología", 9, 12, false, "TI"},
    {"INGENIERO-PROCESOS", "Ingeniero de procesos", 8, 11, true},
};

inline constexpr Code kContractTypes[] = {
    {"IND", "Término indefinido"},      {"FIJO", "Término fijo"},       {"OBRA", "Obra o labor"},
    {"APR", "Contrato de aprendizaje"}, {"TEMP", "Temporal en misión"},
};

struct PayrollType {
  const char* code;
  const char* description;
  double multiply, divide1, divide2;
  int salaryDivisor;  // a monthly salary over this is the amount the history holds
};
inline constexpr PayrollType kMonthly = {"MENS", "Nómina mensual", 30, 1, 30, 1};
inline constexpr PayrollType kBiweekly = {"QUIN", "Nómina quincenal", 2, 1, 1, 2};
inline constexpr PayrollType kDaily = {"DIAR", "Jornal diario", 30, 1, 1, 30};
// A payroll type some employees carry that the TNM table lacks.
inline constexpr const char* kMissingPayrollType = "SEMA";

inline constexpr const char* kOrdinarySalary = "ORD";
inline constexpr const char* kIntegralSalary = "INT";
inline constexpr double kIntegralUplift = 30;
// Colombian law: an integral salary is at least 13 minimum salaries.
inline constexpr double kIntegralFloor = 13 * 1423500.0;

// Salary scales: 15 levels each; level 1 starts near the minimum salary.
struct Scale {
  const char* table;
  const char* name;
  double lowestMinimum;
  double growth;  // from one level's minimum to the next
  double spread;  // maximum over minimum
};
inline constexpr Scale kScales[] = {
    {"01", "Escala administrativa", 1430000, 1.215, 1.35},
    {"02", "Escala operativa", 1430000, 1.17, 1.30},
};
inline constexpr int kLevels = 15;

// The job evaluation: HAY points rise by a step per level, each job a little off the step.
inline constexpr int kFirstLevelPoints = 100;
inline constexpr int kPointsPerLevel = 80;
inline constexpr int kPointsSpread = 35;  // at most this much either way
// A few employees have no evaluation, and a few the points of a job kOffLevels levels away
// from the one they are paid for (in percent of the employees).
inline constexpr int kWithoutPointsPercent = 2;
inline constexpr int kOffLinePercent = 3;
inline constexpr int kOffLevels = 4;

// The market of the demo company's salary survey, against the midpoint of each level's band.
inline constexpr double kMarketMedianOverMidpoint = 1.04;
inline constexpr double kMarketP25OverMedian = 0.86;
inline constexpr double kMarketP75OverMedian = 1.17;

inline constexpr Code kVariables[] = {
    {"NIVEL", "Nivel salarial del cargo"},
    {"HAY", "Puntaje de evaluación HAY"},
    {"TALLA", "Talla de dotación"},
};

inline constexpr Code kAssociations[] = {
    {"LEAS", "Leasing de vehículos"},
    {"PCAM", "Prima de campo"},
    {"SVEH", "Subsidio de vehículo propio"},
    {"FOND", "Fondo de empleados"},
};
struct Concept {
  const char* association;
  const char* concept_;
  const char* description;
};
inline constexpr Concept kConcepts[] = {
    {"LEAS", "0001", "Canon mensual de leasing"}, {"PCAM", "0010", "Prima de campo - nómina"},
    {"PCAM", "0020", "Prima de campo - obras"},   {"SVEH", "0030", "Auxilio de vehículo"},
    {"SVEH", "0040", "Auxilio de motocicleta"},   {"FOND", "0100", "Ahorro voluntario"},
};

}  // namespace dorka::suite::demo_company
