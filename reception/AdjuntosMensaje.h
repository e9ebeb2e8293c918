#pragma once
// File names of a message's saved attachments.
#include <QString>

namespace reception {

// Names over 50 characters keep their extension (what follows the last "."
// when it is short) after their first 50 other characters; one without such
// an extension becomes its first 50, ".", and everything after the first "."
// with the dots removed. The result also fits a file system name (255 bytes).
QString NombreArchivoAdjunto(const QString& nombre);

// The most bytes of a saved attachment's name, numbering included.
constexpr qsizetype MaximoBytesNombreAdjunto = 255;

}  // namespace reception
