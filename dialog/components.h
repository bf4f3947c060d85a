#pragma once
// The suite's components that the window calls: the selection browsers, the calendar and the
// clock. DORKA uses the suite's own; tests hand in scripted ones.
#include <cstdint>
#include <functional>

namespace dorka::suite {
class Suite;
}

namespace dorka::dialog {

struct Components {
  // Called with GLOBALREQUEST at 4 and the key column of the table's buffer set; on a choice
  // they set GLOBALRESPONSE to 1 and leave the chosen row in the buffer (see suite/ui).
  std::function<void(suite::Suite&)> BRWRSI, BRWIMP, BRWVEP, BRWASO;
  // A day number in, the day number to store out.
  std::function<std::int32_t(std::int32_t)> O_CALENDAR;
  // Today's day number.
  std::function<std::int32_t()> today;
};

// The suite's browsers, calendar and the system clock.
Components suiteComponents();

}  // namespace dorka::dialog
