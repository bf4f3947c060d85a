// Built only with Qt, which the drawing commands already load.
#include <QtGlobal>

#include "app/cli.h"

namespace dorka::app {

std::string qtVersion() {
  return qVersion();
}

}  // namespace dorka::app
