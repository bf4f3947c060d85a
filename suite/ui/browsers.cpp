/*
 * Lets the user pick a row of a table and leaves it in the calling thread's record buffers. Each
 * BRW function reads the rows, turns them into text cells, finds the opening row from the key in
 * the buffer, runs the modal dialog, and copies the chosen record back before respond() sets
 * GLOBALRESPONSE. A failed read ends as a cancelled choice, with the buffers untouched. The
 * dialogs need the GUI thread, and the buffers used are that thread's own.
 */
#include "suite/ui/browsers.h"

#include <QApplication>
#include <QMessageBox>
#include <optional>

#include "suite/globals.h"
#include "suite/suite.h"
#include "suite/ui/browser_rows.h"
#include "suite/ui/selection_browser.h"

namespace dorka::suite {

namespace {

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// Reads the rows; a database that fails is shown to the user and counts as no choice.
template <class Read>
bool readRows(Read read) {
  // Only DatabaseError is caught; other exceptions pass through to the caller of the browser.
  try {
    read();
    return true;
  } catch (const DatabaseError& error) {
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Revise"),
                         QString::fromStdString(error.what()));
    return false;
  }
}

// One note for the whole process, not per thread, waiting for the next showBrowser(); a second one
// set before then replaces the first.
std::string& nextNote() {
  static std::string note;
  return note;
}

// Shows the rows and returns the index chosen, if any.
std::optional<int> showBrowser(const QString& title, const QStringList& headers,
                               const std::vector<QStringList>& cells, int opening) {
  SelectionBrowser dialog(title, headers, cells, opening, GLOBALREQUEST == RequestSelect,
                          QApplication::activeWindow());
  dialog.setNote(QString::fromStdString(nextNote()));
  // Cleared before exec(), so that a note set while this dialog runs its event loop is kept for
  // the next one.
  nextNote().clear();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosenRow();
}

void respond(bool chosen) {
  GLOBALRESPONSE = chosen ? ResponseCompleted : ResponseCancelled;
}

}  // namespace

void setNextBrowserNote(const std::string& note) {
  nextNote() = note;
}

void BRWRSI(Suite& suite) {
  std::vector<RSIRecord> rows;
  if (!readRows([&] { rows = browse::readUnionRelations(suite); })) return respond(false);
  std::vector<QStringList> cells;
  // The cells keep the order of the rows, which lets the index the dialog returns pick the full
  // record below.
  for (const RSIRecord& row : rows) cells.push_back({q(row.CODIGO), q(row.DESCRIPCION)});
  const int opening = browse::openingRow(
      rows.size(), [&](std::size_t i) { return browse::compareCodes(rows[i].CODIGO, RSI.CODIGO); });
  const std::optional<int> chosen =
      showBrowser(QStringLiteral("Relaciones Sindicales"),
                  {QStringLiteral("Codigo"), QStringLiteral("Descripcion")}, cells, opening);
  if (chosen) RSI = rows[static_cast<std::size_t>(*chosen)];
  respond(chosen.has_value());
}

void BRWIMP(Suite& suite) {
  std::vector<TIMRecord> rows;
  if (!readRows([&] { rows = browse::readBands(suite); })) return respond(false);
  std::vector<QStringList> cells;
  for (const TIMRecord& row : rows) {
    // Up to 15 significant digits without trailing zeros: 3.0 shows as 3, 2.5 as 2.5.
    cells.push_back({q(row.TABLA), QString::number(row.NIVEL, 'g', 15), q(row.DESCRIPCION)});
  }
  // The band the buffer names when there is one, else the table's first band (or the next
  // table's).
  int opening = -1;
  // With rows 01/1, 01/2 and 02/1, a buffer at 01/2 opens at index 1; 01/5 matches none here, and
  // the search by table alone then gives 0.
  for (std::size_t i = 0; i < rows.size() && opening < 0; ++i) {
    if (browse::compareCodes(rows[i].TABLA, TIM.TABLA) == 0 && rows[i].NIVEL == TIM.NIVEL) {
      opening = static_cast<int>(i);
    }
  }
  if (opening < 0) {
    opening = browse::openingRow(
        rows.size(), [&](std::size_t i) { return browse::compareCodes(rows[i].TABLA, TIM.TABLA); });
  }
  const std::optional<int> chosen =
      showBrowser(QStringLiteral("Niveles Salariales"),
                  {QStringLiteral("Tabla"), QStringLiteral("Nivel"), QStringLiteral("Descripcion")},
                  cells, opening);
  // The whole record is copied, so MINIMO and MAXIMO reach the buffer although the dialog does not
  // show them.
  if (chosen) TIM = rows[static_cast<std::size_t>(*chosen)];
  respond(chosen.has_value());
}

void BRWVEP(Suite& suite) {
  std::vector<VEPRecord> rows;
  if (!readRows([&] { rows = browse::readVariables(suite); })) return respond(false);
  std::vector<QStringList> cells;
  for (const VEPRecord& row : rows) cells.push_back({q(row.CODIGO), q(row.DESCRIPCION)});
  const int opening = browse::openingRow(
      rows.size(), [&](std::size_t i) { return browse::compareCodes(rows[i].CODIGO, VEP.CODIGO); });
  const std::optional<int> chosen =
      showBrowser(QStringLiteral("Variables de Empleado"),
                  {QStringLiteral("Codigo"), QStringLiteral("Descripcion")}, cells, opening);
  if (chosen) VEP = rows[static_cast<std::size_t>(*chosen)];
  respond(chosen.has_value());
}

void BRWASO(Suite& suite) {
  std::vector<browse::AssociationConcept> rows;
  if (!readRows([&] { rows = browse::readAssociationConcepts(suite); })) return respond(false);
  std::vector<QStringList> cells;
  for (const browse::AssociationConcept& row : rows) {
    cells.push_back({q(row.ascp.ASOCIACION), q(row.aso.DESCRIPCION), q(row.ascp.CONCEPTO),
                     q(row.ascp.DESCRIPCION)});
  }
  // The concept last chosen when it belongs to the buffer's association, else the
  // association's first concept (or the next association's).
  int opening = -1;
  for (std::size_t i = 0; i < rows.size() && opening < 0; ++i) {
    // ASO.CODIGO decides the association; ASCP may still hold a concept of another one. With ASO
    // at 02 and ASCP at 01, no row passes both tests, and the browser opens by association alone.
    if (browse::compareCodes(rows[i].ascp.ASOCIACION, ASO.CODIGO) == 0 &&
        browse::compareCodes(rows[i].ascp.ASOCIACION, ASCP.ASOCIACION) == 0 &&
        browse::compareCodes(rows[i].ascp.CONCEPTO, ASCP.CONCEPTO) == 0) {
      opening = static_cast<int>(i);
    }
  }
  if (opening < 0) {
    opening = browse::openingRow(rows.size(), [&](std::size_t i) {
      return browse::compareCodes(rows[i].ascp.ASOCIACION, ASO.CODIGO);
    });
  }
  const std::optional<int> chosen =
      showBrowser(QStringLiteral("Asociaciones y Conceptos"),
                  {QStringLiteral("Asociacion"), QStringLiteral("Descripcion"),
                   QStringLiteral("Concepto"), QStringLiteral("Descripcion del Concepto")},
                  cells, opening);
  if (chosen) {
    // Both come from the same row, so ASO.CODIGO and ASCP.ASOCIACION agree afterwards.
    ASO = rows[static_cast<std::size_t>(*chosen)].aso;
    ASCP = rows[static_cast<std::size_t>(*chosen)].ascp;
  }
  respond(chosen.has_value());
}

}  // namespace dorka::suite
