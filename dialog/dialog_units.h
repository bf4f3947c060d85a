#pragma once
// Dialog units of a font: a horizontal unit is a quarter of its average character width (the
// mean width of its 52 letters), a vertical unit an eighth of its height, converted to pixels
// with rounding.
#include <QFont>
#include <QRect>

#include "dialog/controls.h"

namespace dorka::dialog {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int x(int units) const;
  int y(int units) const;
  QRect rect(const DialogRect& units) const;
  int averageCharWidth() const { return averageCharWidth_; }
  int charHeight() const { return charHeight_; }

 private:
  int averageCharWidth_;
  int charHeight_;
};

// "MS Sans Serif", 8 points, normal weight; where the system has no such family, its general
// sans font at that size.
QFont windowFont();

}  // namespace dorka::dialog
