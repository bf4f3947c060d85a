#pragma once
// The rows the selection browsers offer, read from the suite's database, and the row a browser
// opens at. No Qt here: the dialogs only show what these functions read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/tables.h"

namespace dorka::suite {
class Suite;
}

namespace dorka::suite::browse {

// Code columns lose their trailing blanks when read: they never count (a PostgreSQL CHAR(n)
// arrives blank-padded).
std::vector<RSIRecord> readUnionRelations(Suite& suite);  // by CODIGO
std::vector<TIMRecord> readBands(Suite& suite);           // by TABLA, NIVEL
std::vector<VEPRecord> readVariables(Suite& suite);       // by CODIGO

struct AssociationConcept {
  ASORecord aso;
  ASCPRecord ascp;
};
// The rows of ASCP joined to ASO, by association then concept.
std::vector<AssociationConcept> readAssociationConcepts(Suite& suite);

// Codes as the engines compare them: trailing blanks ignored, then byte order.
int compareCodes(std::string_view a, std::string_view b);

// The row to open at, in rows sorted by their key: the first whose key equals the caller's
// (`order` gives 0), else the first that sorts after it, else the first row; -1 when there are
// no rows. `order(i)` compares row i's key with the caller's key (negative: row before key).
int openingRow(std::size_t rows, const std::function<int(std::size_t)>& order);

}  // namespace dorka::suite::browse
