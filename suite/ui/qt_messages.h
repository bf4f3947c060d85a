#pragma once
// What Qt says on its own when the dorka command line draws with it.

namespace dorka::suite {

// Keeps Qt's debug, information and warning messages off standard error (DORKA_QT_WARNINGS=1
// lets them through): they speak, in English, of Qt's own set-up (QStandardPaths:
// XDG_RUNTIME_DIR not set, ...), of nothing the user did. Its errors still reach standard
// error, as "dorka: Qt: ...". For the command line only: a host program keeps its own handler.
void quietQtWarnings();

}  // namespace dorka::suite
