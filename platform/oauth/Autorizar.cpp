/*
 * Runs the one-time authorisation. It reads the store first, so a local fault stops the command
 * before the user is sent anywhere. It then runs the device or browser flow the settings pick and
 * refuses an answer that has no refresh token. Last, it builds the record to keep and writes it
 * while holding the store's lock.
 */
#include "platform/oauth/Autorizar.h"

#include "platform/oauth/AlmacenTokens.h"
#include "platform/oauth/FlujoDispositivo.h"
#include "platform/oauth/FlujoNavegador.h"

#include <QDateTime>

namespace platform::oauth {

Resultado Autorizar(const QString& nombre, const Ajustes& a, QTextStream& salida) {
    const AlmacenTokens almacen(nombre);
    // A store that cannot be used is said before the user goes to the browser.
    TokensGuardados anterior;
    bool existe = false;
    // Only a Fallo::Local result stops here. Any other result from Leer lets the flow go ahead,
    // since the new record replaces the stored one.
    if (const Resultado r = almacen.Leer(anterior, existe); r.fallo == Fallo::Local) return r;

    const RespuestaToken respuesta = a.flujo == Flujo::Dispositivo ? AutorizarConCodigo(nombre, a, salida)
                                                                   : AutorizarEnNavegador(nombre, a, salida);
    if (!respuesta.resultado.Correcto()) return respuesta.resultado;
    if (respuesta.renovacion.isEmpty())
        return {Fallo::Configuracion, QStringLiteral("el proveedor no dio un token de renovación: el alcance debe "
                                                     "pedirlo (offline_access en Microsoft)")};

    TokensGuardados t;
    t.proveedor = a.proveedor;
    t.cliente = a.cliente;
    t.direccionToken = a.token;
    t.alcance = a.alcance;
    t.renovacion = respuesta.renovacion;
    t.acceso = respuesta.acceso;
    t.autorizada = QDateTime::currentSecsSinceEpoch();
    // caduca is absolute. For example, autorizada 1000 and vida 3600 give 4600.
    t.caduca = t.autorizada + respuesta.vida;
    // A --token refreshing now must not write its older tokens over these.
    CerrojoAlmacen cerrojo(almacen);
    // The lock is taken only after the user has finished, so the wait in the browser or for the
    // code does not hold it. A refresh that is running can delay this write by up to 90 seconds.
    if (const Resultado r = cerrojo.Tomar(std::chrono::seconds(90)); !r.Correcto()) return r;
    return almacen.Escribir(t);
}

}  // namespace platform::oauth
