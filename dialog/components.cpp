/*
 * Points each slot of Components at a suite function. Plain function addresses carry no state, so
 * the result can be copied freely.
 */
#include "dialog/components.h"

#include "suite/ui/browsers.h"
#include "suite/ui/day_conversion.h"

namespace dorka::dialog {

Components suiteComponents() {
  Components components;
  components.BRWRSI = &suite::BRWRSI;
  components.BRWIMP = &suite::BRWIMP;
  components.BRWVEP = &suite::BRWVEP;
  components.BRWASO = &suite::BRWASO;
  components.O_CALENDAR = &suite::O_CALENDAR;
  components.today = &suite::todayDayNumber;
  return components;
}

}  // namespace dorka::dialog
