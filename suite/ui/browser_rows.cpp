/*
 * Reads the browsers' rows from the database into record structs and works out which row a browser
 * opens at. Each read function hands its SQL and a row callback to readRows, which fetches to the
 * end, so the caller gets a complete vector. Columns are taken by position, so a SELECT list and
 * its callback must change together. The rows come in key order, which openingRow relies on for
 * its nearest row.
 */
#include "suite/ui/browser_rows.h"

#include <algorithm>

#include "suite/suite.h"

namespace dorka::suite::browse {

namespace {

std::string code(const Statement& row, int column) {
  std::string_view value = row.text(column);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

std::string text(const Statement& row, int column) {
  return std::string(row.text(column));
}

// Runs one of the browsers' statements and hands every row to `take`.
template <class Take>
void readRows(Suite& suite, const std::string& sql, Take take) {
  Statement& statement = suite.prepared(sql);
  statement.execute();
  while (statement.next()) take(statement);
}

}  // namespace

std::vector<RSIRecord> readUnionRelations(Suite& suite) {
  std::vector<RSIRecord> rows;
  readRows(suite, "SELECT CODIGO, DESCRIPCION FROM RSI ORDER BY CODIGO", [&](const Statement& r) {
    rows.push_back(RSIRecord{code(r, 0), text(r, 1)});
  });
  return rows;
}

std::vector<TIMRecord> readBands(Suite& suite) {
  std::vector<TIMRecord> rows;
  readRows(suite, "SELECT TABLA, NIVEL, DESCRIPCION, MINIMO, MAXIMO FROM TIM ORDER BY TABLA, NIVEL",
           [&](const Statement& r) {
             TIMRecord band;
             band.TABLA = code(r, 0);
             band.NIVEL = r.real(1);
             band.DESCRIPCION = text(r, 2);
             band.MINIMO = r.real(3);
             band.MAXIMO = r.real(4);
             rows.push_back(std::move(band));
           });
  return rows;
}

std::vector<VEPRecord> readVariables(Suite& suite) {
  std::vector<VEPRecord> rows;
  readRows(suite, "SELECT CODIGO, DESCRIPCION FROM VEP ORDER BY CODIGO", [&](const Statement& r) {
    rows.push_back(VEPRecord{code(r, 0), text(r, 1)});
  });
  return rows;
}

std::vector<AssociationConcept> readAssociationConcepts(Suite& suite) {
  std::vector<AssociationConcept> rows;
  // The inner join leaves out an association without concepts, and a concept whose association is
  // not in ASO.
  readRows(suite,
           "SELECT ASCP.ASOCIACION, ASCP.CONCEPTO, ASCP.DESCRIPCION, ASO.DESCRIPCION"
           " FROM ASCP JOIN ASO ON ASO.CODIGO = ASCP.ASOCIACION"
           " ORDER BY ASCP.ASOCIACION, ASCP.CONCEPTO",
           [&](const Statement& r) {
             AssociationConcept row;
             row.ascp.ASOCIACION = code(r, 0);
             row.ascp.CONCEPTO = code(r, 1);
             row.ascp.DESCRIPCION = text(r, 2);
             // The join makes both codes equal, so the SELECT does not fetch ASO.CODIGO.
             row.aso.CODIGO = row.ascp.ASOCIACION;
             row.aso.DESCRIPCION = text(r, 3);
             rows.push_back(std::move(row));
           });
  return rows;
}

int compareCodes(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  const int order = a.compare(b);  // char_traits<char> compares as unsigned char: byte order
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int openingRow(std::size_t rows, const std::function<int(std::size_t)>& order) {
  if (rows == 0) return -1;
  // The whole list is searched for an equal key before a later one is accepted, so a match wins
  // even where the database's order differs from byte order. With keys 10, 20 and 30, the key 20
  // gives 1, 15 gives 1 and 40 gives 0.
  for (std::size_t i = 0; i < rows; ++i) {
    if (order(i) == 0) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    if (order(i) > 0) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace dorka::suite::browse
