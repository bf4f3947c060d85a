#pragma once
// The words every message uses for what the system or a database engine reported: the system's
// reasons (errno) in our own Spanish, and an engine's own text kept after our sentence. The core
// and every front end build their messages with these, so a reason reads the same everywhere.
#include <string>
#include <string_view>

namespace dorka::suite {

// The system's reason for `error` (an errno value), in Spanish without accents: "no existe el
// archivo o la carpeta", "permiso denegado", ...
std::string systemReason(int error);

// Our sentence, then the engine's own text once: "SENTENCE; detalle: TEXT" (the sentence alone
// when the text is empty or the sentence already holds it).
std::string withDetail(std::string_view sentence, std::string_view engineText);

}  // namespace dorka::suite
