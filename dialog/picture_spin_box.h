#pragma once
// A spin box whose text is its variable through a picture: "n6" for the first sequence number,
// "D6." for the cut-off date. The arrows step one unit (one day), within the variable's range;
// what the user typed is read back by the window, which may reject it.
#include <QAbstractSpinBox>
#include <cstdint>
#include <functional>

namespace dorka::dialog {

class PictureSpinBox final : public QAbstractSpinBox {
  Q_OBJECT

 public:
  enum class Picture { Sequence, Date };

  PictureSpinBox(Picture picture, QWidget* parent = nullptr);

  void setShownText(const QString& text);
  QString typedText() const;
  // True once the user has typed since the text was last set.
  bool edited() const;
  // Where stepping from an empty date starts.
  void setToday(std::function<std::int32_t()> today) { today_ = std::move(today); }

 signals:
  // The user completed the control: stepped it, or typed and left it (or pressed Enter).
  void completed();

 protected:
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString&) const override {}

 private:
  Picture picture_;
  std::function<std::int32_t()> today_;
};

}  // namespace dorka::dialog
