#pragma once
// What the provider's token address answered: the tokens, or its error
// (RFC 6749 §5.2) and what that error means for the user.
#include "platform/oauth/PeticionHttp.h"
#include "platform/oauth/Resultado.h"

#include <QJsonObject>
#include <QString>

namespace platform::oauth {

struct RespuestaToken {
    QString acceso;
    QString renovacion;  // empty when the provider gave none (it keeps the old one)
    qint64 vida = 0;     // seconds the access token lasts; 0 when not said
    QString error;       // the provider's error code, when it refused
    Resultado resultado;
};

// The JSON object the provider answered, or why it refused: error gets its
// error code (RFC 6749 §5.2), kept with its own words, cleaned of control
// characters and cut short. The token and device addresses err the same way.
Resultado LeerRespuesta(const RespuestaHttp& http, QJsonObject& objeto, QString& error);

// An answer of the token address.
RespuestaToken LeerRespuestaToken(const RespuestaHttp& http);

// The provider's text, fit for one line of a terminal or the log.
QString TextoVisible(const QString& texto, int maximo = 200);

}  // namespace platform::oauth
