#pragma once
// The suite's selection browsers and calendar, as the module calls them.
//
// A browser is called with GLOBALREQUEST at 4 (select a row) and the key column of its table's
// buffer holding the caller's code; it opens positioned at that row (or the nearest one after
// it). On a choice it sets GLOBALRESPONSE to 1 and leaves the chosen row in the buffer; given
// up, it sets GLOBALRESPONSE to 2 and leaves the buffers as they were. With any other request
// it only shows the rows (no choice can be made). GLOBALREQUEST is left as the caller set it.
#include <cstdint>
#include <string>

namespace dorka::suite {

class Suite;

void BRWRSI(Suite& suite);  // union relations: RSI buffer
void BRWIMP(Suite& suite);  // salary-level bands: TIM buffer (table code and level)
void BRWVEP(Suite& suite);  // employee variables: VEP buffer
// Associations with their concepts (ASCP joined to ASO): the ASO buffer gets the association,
// the ASCP buffer the association-concept row chosen with it.
void BRWASO(Suite& suite);

// Why the next browser opens ("the code typed is not in the table"), shown above its rows by
// that browser only; empty: none.
void setNextBrowserNote(const std::string& note);

// A month view opened at the given day number (today when it is 0 or less); returns the day
// chosen, or the day number it was given when the user closes it without choosing.
std::int32_t O_CALENDAR(std::int32_t dayNumber);

}  // namespace dorka::suite
