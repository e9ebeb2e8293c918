#pragma once
// The program's own files (its data, log and traces) are its user's alone:
// folders 0700, files 0600, and what is found in their place is checked to
// be the user's before anything is written there.
#include <QString>

namespace platform::runtime {

// Makes the folder, and its missing parents as usual; the folder itself is
// made 0700 when this call creates it. A folder already there is left as it
// is. False when there is no folder at the end.
bool CrearCarpetaPrivada(const QString& ruta);

// Why the folder must not hold the user's private files: it is a link, not
// a folder, another user's, or others can write in it. Empty when it may.
QString MotivoCarpetaAjena(const QString& ruta);

// Why a file at ruta must not be written: a link, not a regular file, or
// another user's. Empty when it may (also when there is nothing there yet).
QString MotivoArchivoAjeno(const QString& ruta);

// Opens ruta for writing without following a link at its name; a new file
// is made 0600. Refuses (-1, errno set) what is not a regular file of the
// user. agregar writes at the end; otherwise the file is emptied, only
// after that check. Returns the descriptor.
int AbrirArchivoPropio(const QString& ruta, bool agregar);

// Opens ruta for reading on the same terms: never through a link at its
// name, and only a regular file of the user (-1, errno set, otherwise).
int AbrirArchivoPropioParaLeer(const QString& ruta);

}  // namespace platform::runtime
