#pragma once
// The largest message the import reads, from the setting EMAIL_TAMANO_MAXIMO.
#include <QString>

namespace reception {

// Megabytes (of 1,048,576 bytes) when the setting gives none.
inline constexpr qint64 TamanoMaximoPredeterminadoMB = 100;

// The setting's text in bytes: a whole number of megabytes above 0, at most
// what the mail store reads at all; anything else is the default.
qint64 TamanoMaximoDeAjuste(const QString& valor);

// EMAIL_TAMANO_MAXIMO, read now.
qint64 TamanoMaximoMensaje();

}  // namespace reception
