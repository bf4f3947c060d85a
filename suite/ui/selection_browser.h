#pragma once
// The window every selection browser shows: a table of rows (code and description), a filter
// box, Select and Cancel. It knows nothing of tables: it is handed the cells to show.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace dorka::suite {

class SelectionBrowser final : public QDialog {
  Q_OBJECT

 public:
  // `rows` hold the cells under `headers`; the browser opens with `openingRow` current (-1:
  // none). Without `selectable` the rows can only be looked at.
  SelectionBrowser(const QString& title, const QStringList& headers,
                   const std::vector<QStringList>& rows, int openingRow, bool selectable,
                   QWidget* parent = nullptr);

  // The row chosen (an index into `rows`), once the dialog was accepted.
  std::optional<int> chosenRow() const { return chosen_; }
  // The row under the cursor, as an index into `rows`.
  std::optional<int> currentRow() const;

  // Why the browser opened (a code typed that its table does not hold), shown above the rows.
  void setNote(const QString& note);
  // What the browser says about the rows the filter leaves: none, or none at all.
  QString statusText() const;

  QLineEdit* filterBox() const { return filter_; }
  QTableView* table() const { return table_; }
  QPushButton* selectButton() const { return select_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void choose();
  void filterChanged(const QString& text);
  void updateSelectButton();

  QStandardItemModel* model_;
  QSortFilterProxyModel* proxy_;
  QLabel* note_;
  QLabel* status_;
  QLineEdit* filter_;
  QTableView* table_;
  QPushButton* select_;
  QPushButton* cancel_;
  bool selectable_;
  std::optional<int> chosen_;
};

}  // namespace dorka::suite
