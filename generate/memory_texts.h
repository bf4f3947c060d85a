#pragma once
// What the messages about memory that ran out say, the command line's and the window's.

// What every such message tells the user to do.
#define DORKA_MEMORY_HINT                                                                      \
  "cierre otros programas o aumente el limite de memoria del proceso (ulimit -v) y repita la " \
  "orden"

namespace dorka {

// The window's, when the threads it is painted on cannot be had.
inline constexpr const char* kNoMemoryForWindow =
    "no hay memoria suficiente para abrir la ventana: " DORKA_MEMORY_HINT;

}  // namespace dorka
