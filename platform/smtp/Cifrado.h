#pragma once
// When a send encrypts its connection, and where a password may go without
// encryption: only to this machine's own loopback, which no one else can
// listen on.
#include <QString>

namespace platform::smtp {

// The port of SMTP over TLS from the first byte (smtps), not through STARTTLS.
inline constexpr int PuertoTlsImplicito = 465;

// A numeric address of the loopback: 127.0.0.0/8, ::1, or an IPv4 loopback
// mapped into IPv6. A name is not an address: "localhost" is false here.
bool EsDireccionLocal(const QString& direccion);

// True when every address the name resolves to is loopback; false when it
// does not resolve. Blocks for the look-up: call it on the transfer's thread.
bool EsServidorLocal(const QString& servidor);

// The rules above, which tests change because their servers can only
// listen on 127.0.0.1 and a random port.
struct ReglasTls {
    bool localComoRemoto = false;  // a loopback address counts as another machine
    int puertoImplicito = PuertoTlsImplicito;
};
const ReglasTls& ReglasTlsVigentes();
void EstablecerReglasTls(const ReglasTls& reglas);

}  // namespace platform::smtp
