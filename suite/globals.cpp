#include "suite/globals.h"

namespace dorka::suite {

namespace GLO {
std::string INPUT;
}  // namespace GLO

std::uint8_t GLOBALREQUEST = 0;
std::uint8_t GLOBALRESPONSE = 0;

}  // namespace dorka::suite
