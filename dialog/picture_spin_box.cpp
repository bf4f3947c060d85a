/*
 * Shows a sequence number or a date as text and accepts anything typed. Typing only marks the text
 * modified, and leaving the control or pressing Enter then emits completed(); a step rewrites the
 * text and emits at once. setShownText() clears the mark.
 */
#include "dialog/picture_spin_box.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

#include "generate/picture.h"

namespace dorka::dialog {

namespace {
constexpr int kSequenceWidth = 6;  // "n6"
constexpr int kDateWidth = 10;     // "D6.": DD.MM.YYYY

QString leftTrimmed(const std::string& picture) {
  return QString::fromStdString(picture).trimmed();
}
}  // namespace

PictureSpinBox::PictureSpinBox(Picture picture, QWidget* parent)
    : QAbstractSpinBox(parent), picture_(picture) {
  lineEdit()->setMaxLength(picture == Picture::Sequence ? kSequenceWidth : kDateWidth);
  if (picture == Picture::Sequence) setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  // editingFinished also fires when focus leaves untouched text, so the modified mark decides
  // whether anything was completed.
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
    if (edited()) emit completed();
  });
}

void PictureSpinBox::setShownText(const QString& text) {
  if (lineEdit()->text() != text) lineEdit()->setText(text);
  // Cleared even when the text was equal and setText() was skipped; otherwise leaving the control
  // would complete it again.
  lineEdit()->setModified(false);
}

QString PictureSpinBox::typedText() const {
  return lineEdit()->text();
}

bool PictureSpinBox::edited() const {
  return lineEdit()->isModified();
}

void PictureSpinBox::stepBy(int steps) {
  const std::string typed = typedText().toStdString();
  if (picture_ == Picture::Sequence) {
    // Empty or unreadable text counts as 0. A typed 70000 stepped down gives 69999, clamped to
    // 65535.
    const std::int64_t from = readWholeNumber(typed).value_or(0);
    const std::int64_t to =
        std::clamp<std::int64_t>(from + steps, 0, std::numeric_limits<std::uint16_t>::max());
    lineEdit()->setText(leftTrimmed(format(NumericPicture::N6, to)));
  } else {
    // From no date, the first step lands on today.
    const std::int64_t from = readDate(typed).value_or(0);
    const std::int64_t to =
        from <= 0
            ? (today_ ? today_() : 1)
            : std::clamp<std::int64_t>(from + steps, 1, std::numeric_limits<std::int32_t>::max());
    lineEdit()->setText(
        QString::fromStdString(format(DatePicture::D6, static_cast<std::int32_t>(to))));
  }
  lineEdit()->setModified(false);
  emit completed();
}

// Both arrows stay enabled at the limits, where stepBy() clamps.
QAbstractSpinBox::StepEnabled PictureSpinBox::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

QValidator::State PictureSpinBox::validate(QString&, int&) const {
  // Everything typed is kept as typed; the picture reads it when the control is completed.
  return QValidator::Acceptable;
}

}  // namespace dorka::dialog
