#pragma once
// recepcion-email --token: a fresh access token for one authorisation.
#include "platform/oauth/Ajustes.h"
#include "platform/oauth/Resultado.h"

#include <QString>

namespace platform::oauth {

// The stored access token while it has more than five minutes left; else a
// new one from the provider with the stored refresh token, under the
// store's lock (so two callers at once refresh once), keeping the new
// refresh token the provider gives (it may have made the old one useless).
// A refused refresh token (invalid_grant) marks the authorisation as needing
// --autorizar again.
Resultado ObtenerToken(const QString& nombre, const Ajustes& ajustes, QString& token);

}  // namespace platform::oauth
