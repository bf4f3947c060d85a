/*
 * Shows rows of text in a dialog, narrows them as the user types and keeps the index of the one
 * chosen. The constructor copies the cells into a model, a proxy filters that model, and the table
 * shows the proxy. Indexes taken from the table therefore belong to the proxy and must be mapped
 * before they meet the model. Typing runs filterChanged, which keeps the cursor on a row still
 * shown; the Select button or an activated row runs choose, which stores the index and accepts.
 */
#include "suite/ui/selection_browser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace dorka::suite {

namespace {
// The row's index in the caller's `rows`, stored on every cell so that currentRow() can read it
// from whichever column is current.
constexpr int kRowIndexRole = Qt::UserRole + 1;
// The cell's text as the filter compares it: without accents, case folded.
constexpr int kFoldedRole = Qt::UserRole + 2;

// Decomposition splits an accented letter into its base and a combining mark, and the marks are
// left out: "Compañía" gives "compania". The cells and the typed text must both pass through here,
// or they would no longer match.
QString folded(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString plain;
  plain.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) plain.append(c);
  }
  return plain.toCaseFolded();
}
}  // namespace

SelectionBrowser::SelectionBrowser(const QString& title, const QStringList& headers,
                                   const std::vector<QStringList>& rows, int openingRow,
                                   bool selectable, QWidget* parent)
    : QDialog(parent),
      model_(new QStandardItemModel(static_cast<int>(rows.size()), headers.size(), this)),
      proxy_(new QSortFilterProxyModel(this)),
      note_(new QLabel(this)),
      status_(new QLabel(this)),
      filter_(new QLineEdit(this)),
      table_(new QTableView(this)),
      select_(new QPushButton(QStringLiteral("Seleccionar"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancelar"), this)),
      selectable_(selectable) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("SelectionBrowser"));
  model_->setHorizontalHeaderLabels(headers);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < headers.size(); ++c) {
      // A row shorter than `headers` is filled up with empty cells; cells beyond the headers are
      // not shown.
      auto* item = new QStandardItem(c < rows[r].size() ? rows[r][c] : QString());
      item->setEditable(false);
      item->setData(r, kRowIndexRole);
      item->setData(folded(item->text()), kFoldedRole);
      model_->setItem(r, c, item);
    }
  }
  proxy_->setSourceModel(model_);
  proxy_->setFilterKeyColumn(-1);      // any column: code or description
  proxy_->setFilterRole(kFoldedRole);  // "compania" finds "Compañía"
  note_->setObjectName(QStringLiteral("note"));
  note_->setWordWrap(true);
  note_->hide();
  status_->setObjectName(QStringLiteral("status"));

  filter_->setObjectName(QStringLiteral("filter"));
  filter_->setClearButtonEnabled(true);
  table_->setObjectName(QStringLiteral("rows"));
  // The view gets a new selection model here, so the connection to currentChanged further down has
  // to come after this line.
  table_->setModel(proxy_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Tab leaves the table for the buttons and the filter; the arrows move between the rows.
  table_->setTabKeyNavigation(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  select_->setObjectName(QStringLiteral("select"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  select_->setVisible(selectable);
  // Enter in the filter box presses the default button, so the row under the cursor can be chosen
  // without leaving the box.
  select_->setDefault(selectable);
  cancel_->setAutoDefault(false);

  auto* filterRow = new QHBoxLayout;
  auto* filterLabel = new QLabel(QStringLiteral("Filtro :"), this);
  filterLabel->setBuddy(filter_);
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(filter_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(select_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note_);
  layout->addLayout(filterRow);
  layout->addWidget(table_, 1);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  resize(520, 360);
  setTabOrder(filter_, table_);
  setTabOrder(table_, select_);
  setTabOrder(select_, cancel_);

  connect(filter_, &QLineEdit::textChanged, this, &SelectionBrowser::filterChanged);
  connect(select_, &QPushButton::clicked, this, &SelectionBrowser::choose);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(table_, &QTableView::activated, this, [this] {
    if (selectable_) choose();
  });
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &SelectionBrowser::updateSelectButton);

  if (openingRow >= 0 && openingRow < model_->rowCount()) {
    // `openingRow` counts the model's rows, while the table's selection model takes indexes of the
    // proxy.
    const QModelIndex at = proxy_->mapFromSource(model_->index(openingRow, 0));
    table_->selectionModel()->setCurrentIndex(
        at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(at, QAbstractItemView::PositionAtCenter);
  }
  table_->setFocus();
  updateSelectButton();
  status_->setText(statusText());
}

void SelectionBrowser::setNote(const QString& note) {
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

QString SelectionBrowser::statusText() const {
  // Asked first, because an empty table leaves the proxy without rows too and would otherwise
  // blame the filter.
  if (model_->rowCount() == 0) return QStringLiteral("La tabla no tiene registros");
  if (proxy_->rowCount() == 0) {
    return QStringLiteral("Ningun registro contiene '%1': corrija o borre el filtro")
        .arg(filter_->text());
  }
  return {};
}

std::optional<int> SelectionBrowser::currentRow() const {
  const QModelIndex current = table_->selectionModel()->currentIndex();
  if (!current.isValid()) return std::nullopt;
  return proxy_->mapToSource(current).data(kRowIndexRole).toInt();
}

// Without a current row the dialog stays open. The index is stored before accept(), so it is there
// for whoever waits for the dialog to end.
void SelectionBrowser::choose() {
  if (!selectable_) return;
  chosen_ = currentRow();
  if (chosen_) accept();
}

void SelectionBrowser::filterChanged(const QString& text) {
  // Read before the filter changes, since the cursor may be on a row about to vanish. It is an
  // index into the model, so it stays good whatever the proxy shows; if that row is now hidden,
  // mapFromSource gives an invalid index and the first row shown is taken.
  const std::optional<int> before = currentRow();
  proxy_->setFilterFixedString(folded(text));
  // Keep the row under the cursor when the filter still shows it, else the first row shown.
  QModelIndex at;
  if (before) at = proxy_->mapFromSource(model_->index(*before, 0));
  if (!at.isValid() && proxy_->rowCount() > 0) at = proxy_->index(0, 0);
  if (at.isValid()) {
    table_->selectionModel()->setCurrentIndex(
        at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    // Drops the current index along with the selection, so currentRow() is empty and Select is
    // disabled.
    table_->selectionModel()->clear();
  }
  updateSelectButton();
  status_->setText(statusText());
}

void SelectionBrowser::updateSelectButton() {
  select_->setEnabled(selectable_ && currentRow().has_value());
}

}  // namespace dorka::suite
