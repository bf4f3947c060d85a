#pragma once
// What the salary-curve charts say, apart from Qt: their titles, the names of the periods and
// the numbers in the suite's style. The SVG/PNG chart and the workbook's chart say the same.
#include <cstddef>
#include <string>
#include <vector>

#include "curve/compare.h"
#include "curve/data.h"

namespace dorka::curve {

// A number as the suite writes it: rounded to `decimals`, the whole digits in groups of three
// separated by commas, a point before the decimals ("45,000", "1,234.5").
std::string groupedNumber(double value, int decimals = 0);

// The file names without their folders, joined by ", ".
std::string fileNames(const std::vector<std::string>& paths);

// The period the curve shows: `label` when given, else the latest month its lines hold as a
// hire or last-raise date ("12/2026"), else empty.
std::string periodOf(const CurveData& data, const std::string& label);

// "Curva salarial: curva.txt, 12/2026 (4,735 empleados)".
std::string curveTitle(const CurveData& data, const std::string& label);

// A period of a comparison by name: the label, else the files and their latest month
// ("curva-2026.txt (12/2026)").
std::string periodName(const CurveData& data, const std::string& label);

// "Curva salarial: LATER frente a EARLIER", by the periods' names.
std::string comparisonTitle(const CurveComparison& comparison);

}  // namespace dorka::curve
