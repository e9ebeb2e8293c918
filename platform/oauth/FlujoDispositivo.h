#pragma once
// Authorising with a device code (RFC 8628): the user opens the provider's
// address on any device, types the code shown here and approves; meanwhile
// this program asks the token address at the interval the provider gives.
#include "platform/oauth/Ajustes.h"
#include "platform/oauth/RespuestaToken.h"

#include <QString>
#include <QTextStream>

namespace platform::oauth {

// Writes the address and the code to salida and waits until the user
// approves, refuses, or the code expires.
RespuestaToken AutorizarConCodigo(const QString& nombre, const Ajustes& ajustes, QTextStream& salida);

}  // namespace platform::oauth
