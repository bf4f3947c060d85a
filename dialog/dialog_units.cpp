#include "dialog/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace dorka::dialog {

namespace {
// a * b / c rounded to the nearest, as dialog-unit conversions are done.
int scaleRounded(int a, int b, int c) {
  return (a * b + c / 2) / c;
}

// The average character width is the mean advance of the 52 letters, rounded, as dialog base
// units have always been measured: a font's own "average width" figure says less about how wide
// its prompts come out.
int averageLetterWidth(const QFontMetrics& metrics) {
  static const QString letters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  averageCharWidth_ = averageLetterWidth(metrics);
  charHeight_ = metrics.height();
}

int DialogUnits::x(int units) const {
  return scaleRounded(units, averageCharWidth_, 4);
}
int DialogUnits::y(int units) const {
  return scaleRounded(units, charHeight_, 8);
}

QRect DialogUnits::rect(const DialogRect& units) const {
  // Each edge is converted on its own, so adjacent controls stay adjacent in pixels.
  const int left = x(units.x), top = y(units.y);
  return QRect(left, top, x(units.x + units.width) - left, y(units.y + units.height) - top);
}

QFont windowFont() {
  const QString wanted = QStringLiteral("MS Sans Serif");
  QFont font = QFontDatabase::families().contains(wanted)
                   ? QFont(wanted)
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace dorka::dialog
