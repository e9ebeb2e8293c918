#pragma once
// Where the log (CVERR.LOG) and the traces may be written, and one line
// appended to the log safely: never through a link, never into a file or
// folder of another user, and a log that cannot be written is said on stderr.
#include <QString>

namespace common {

// The user's own folder for the log and traces, ending in the separator:
// $XDG_STATE_HOME/recepcion-email/ (~/.local/state/recepcion-email/), made
// 0700. When that folder is not the user's alone, one line on stderr and a
// new private folder in the system temp folder for the rest of the process.
QString CarpetaRegistroPropia();

// The path of CVERR.LOG: in CarpetaTemporal(), unless a link or another
// user's file stands there; then the one in CarpetaRegistroPropia() (said
// once on stderr).
QString RutaLog();

// Appends linea and its CR LF to CVERR.LOG. False when it could not be
// written; that is said once on stderr. Never raises.
bool AgregarLineaLog(const QString& linea);

// Writes texto on stderr the first time clave is given in this process.
void DecirUnaVezEnErrores(const QString& clave, const QString& texto);

}  // namespace common
