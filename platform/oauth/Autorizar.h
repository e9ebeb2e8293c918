#pragma once
// recepcion-email --autorizar: the user authorises the program once, in the
// flow the settings name, and the tokens are stored for --token.
#include "platform/oauth/Ajustes.h"
#include "platform/oauth/Resultado.h"

#include <QString>
#include <QTextStream>

namespace platform::oauth {

// Writes what the user must do to salida, waits for it, and stores the
// tokens, replacing an earlier authorisation of the same name.
Resultado Autorizar(const QString& nombre, const Ajustes& ajustes, QTextStream& salida);

}  // namespace platform::oauth
