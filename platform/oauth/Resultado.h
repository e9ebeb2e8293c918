#pragma once
// How an authorisation or a token request ended. The kind decides what the
// user must do, so the caller maps it to its exit status.
#include <QString>

namespace platform::oauth {

enum class Fallo {
    Ninguno,
    // recepcion.conf lacks or has a wrong value, or the provider refuses
    // the application's registration: the user fixes the file.
    Configuracion,
    // Never authorised, authorised with another client, or the provider
    // revoked or let expire the authorisation: authorise again.
    SinAutorizacion,
    // The provider could not be reached or answered a temporary failure:
    // trying again later may work.
    Proveedor,
    // This machine: the token store cannot be used or written.
    Local,
};

struct Resultado {
    Fallo fallo = Fallo::Ninguno;
    QString mensaje;  // Spanish, one line; never holds a token or a secret

    bool Correcto() const { return fallo == Fallo::Ninguno; }
    static Resultado Bien() { return {}; }
};

}  // namespace platform::oauth
