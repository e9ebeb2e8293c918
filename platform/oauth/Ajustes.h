#pragma once
// One authorisation's settings: the provider, the company's own application
// registration (client id, secret), and the provider's addresses, with each
// provider's defaults filled in. They come from the user's own
// configuration file, section [oauth NOMBRE].
#include "platform/oauth/Resultado.h"

#include <QString>

#include <functional>

namespace platform::oauth {

enum class Flujo {
    Dispositivo,  // device code (RFC 8628): a code typed on any device
    Navegador,    // authorisation code with PKCE, answered to 127.0.0.1
};

struct Ajustes {
    QString proveedor;  // "microsoft" or "google"
    QString cliente;
    QString secreto;    // may be empty (Microsoft's public clients)
    QString usuario;    // login hint, may be empty
    QString autorizacion;
    QString dispositivo;
    QString token;
    QString alcance;
    Flujo flujo = Flujo::Dispositivo;
};

// The settings read through valor (a key's value, empty when missing), with
// the provider's addresses, scopes and flow where the file names none.
// Keys: proveedor, cliente, secreto, inquilino, usuario, autorizacion,
// dispositivo, token, alcance, flujo. A wrong or missing value fails with
// Fallo::Configuracion and says which key.
Resultado LeerAjustes(const std::function<QString(const QString& clave)>& valor, Ajustes& ajustes);

// Why url may not be one of the provider's addresses: it must be https, or
// http to this machine (127.0.0.1, ::1, localhost). Empty when it may.
QString MotivoDireccionNoValida(const QString& url);

}  // namespace platform::oauth
