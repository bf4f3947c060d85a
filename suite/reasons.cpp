/*
 * Turns errno values into Spanish wording and joins an engine's own text to a sentence. Both
 * functions build strings from their arguments and a constant table, and neither keeps state. A
 * caller must save errno before making other calls that could change it, because the value arrives
 * as a parameter and is never read here.
 */
#include "suite/reasons.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace dorka::suite {

namespace {

// The reasons a user of this program meets; any other is named by its symbol.
constexpr std::pair<int, const char*> kSystemReasons[] = {
    {ENOENT, "no existe el archivo o la carpeta"},
    {EACCES, "permiso denegado"},
    {EPERM, "operacion no permitida"},
    {EISDIR, "es una carpeta, no un archivo"},
    {ENOTDIR, "una parte de la ruta no es una carpeta"},
    {ENOSPC, "no queda espacio en el disco"},
    {EDQUOT, "se agoto la cuota de disco del usuario"},
    {EROFS, "el sistema de archivos es de solo lectura"},
    {EFBIG, "el archivo llego al tamano maximo permitido"},
    {EPIPE, "nadie lee del otro lado (tuberia cerrada)"},
    {ENXIO, "no hay quien lea del otro lado, o el dispositivo no existe"},
    {ENODEV, "el dispositivo no existe"},
    {EIO, "error de lectura o escritura en el dispositivo"},
    {ENAMETOOLONG, "el nombre es demasiado largo"},
    {ELOOP, "demasiados enlaces simbolicos en la ruta"},
    {EMFILE, "el programa tiene demasiados archivos abiertos"},
    {ENFILE, "el sistema tiene demasiados archivos abiertos"},
    {ETXTBSY, "el archivo esta en uso como programa"},
    {EBUSY, "el archivo o el dispositivo esta ocupado"},
    {EEXIST, "el archivo ya existe"},
    {EAGAIN, "otro programa tiene el archivo abierto; intente de nuevo cuando lo cierre"},
    {EINTR, "interrumpido por una senal"},
    {ENOMEM, "memoria insuficiente"},
    {EINVAL, "operacion no valida para este archivo"},
    {ESTALE, "el archivo de red ya no esta disponible"},
    {ETIMEDOUT, "se agoto el tiempo de espera"},
    {ECONNREFUSED, "se rechazo la conexion"},
    {ENOTCONN, "no hay conexion"},
};

}  // namespace

std::string systemReason(int error) {
  // A linear scan is enough for a table this short, and the first matching entry wins.
  for (const auto& [code, reason] : kSystemReasons) {
    if (code == error) return reason;
  }
  // Gives the symbol as text, or null for a number the C library does not know. On Linux, EDOM
  // (33) is not in the table and reads "error del sistema EDOM (numero 33)"; an unknown number
  // reads "desconocido" but still shows its value.
  const char* name = ::strerrorname_np(error);
  return fmt::format("error del sistema {} (numero {})", name ? name : "desconocido", error);
}

std::string withDetail(std::string_view sentence, std::string_view engineText) {
  // The match is an exact, case-sensitive substring: "fallo: disk full" with "disk full" comes
  // back unchanged, while "Disk full" would be appended.
  if (engineText.empty() || sentence.find(engineText) != std::string_view::npos) {
    return std::string(sentence);
  }
  return fmt::format("{}; detalle: {}", sentence, engineText);
}

}  // namespace dorka::suite
