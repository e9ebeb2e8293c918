#pragma once
// Authorising in a browser: the authorisation code flow with PKCE (S256)
// and a redirect to 127.0.0.1 (RFC 8252), as Google's desktop clients must,
// since its device flow refuses the mail scope. The browser may be on
// another machine when the port is forwarded to this one (ssh -L).
#include "platform/oauth/Ajustes.h"
#include "platform/oauth/RespuestaToken.h"

#include <QString>
#include <QTextStream>

#include <chrono>

namespace platform::oauth {

// Writes the address to open to salida, waits up to espera for the browser
// to come back with the code, and exchanges it for the tokens.
RespuestaToken AutorizarEnNavegador(const QString& nombre, const Ajustes& ajustes, QTextStream& salida,
                                    std::chrono::seconds espera = std::chrono::minutes(10));

// PKCE: a random verifier and its S256 challenge, base64url without padding.
struct Pkce {
    QString verificador;
    QString desafio;
};
Pkce NuevoPkce();
QString DesafioS256(const QString& verificador);

}  // namespace platform::oauth
