#include "platform/oauth/TokenAcceso.h"

#include "platform/oauth/AlmacenTokens.h"
#include "platform/oauth/PeticionHttp.h"
#include "platform/oauth/RespuestaToken.h"

#include <QDateTime>

namespace platform::oauth {

namespace {

// A token handed out must still be good when the SMTP or IMAP login uses it.
constexpr qint64 MargenSegundos = 300;
// Longer than one refresh may take (PeticionHttp's limits), so a waiting
// caller gets the token the first one obtained.
constexpr std::chrono::seconds EsperaCerrojo{90};

bool Vigente(const TokensGuardados& t) {
    return !t.acceso.isEmpty() && t.caduca - QDateTime::currentSecsSinceEpoch() > MargenSegundos;
}

Resultado Utilizable(const TokensGuardados& t, bool existe, const Ajustes& a) {
    if (!existe) return {Fallo::SinAutorizacion, QStringLiteral("nunca se autorizó")};
    if (!t.pendiente.isEmpty()) return {Fallo::SinAutorizacion, t.pendiente};
    if (t.cliente != a.cliente || t.direccionToken != a.token)
        return {Fallo::SinAutorizacion,
                QStringLiteral("se autorizó con otra aplicación («cliente» o «token» de recepcion.conf cambiaron)")};
    if (t.alcance != a.alcance)
        return {Fallo::SinAutorizacion, QStringLiteral("«alcance» de recepcion.conf cambió desde que se autorizó")};
    if (t.renovacion.isEmpty() && !Vigente(t))
        return {Fallo::SinAutorizacion, QStringLiteral("no se guardó ningún token de renovación")};
    return Resultado::Bien();
}

}  // namespace

Resultado ObtenerToken(const QString& nombre, const Ajustes& ajustes, QString& token) {
    const AlmacenTokens almacen(nombre);
    TokensGuardados t;
    bool existe = false;
    Resultado r = almacen.Leer(t, existe);
    if (r.Correcto()) r = Utilizable(t, existe, ajustes);
    if (!r.Correcto()) return r;
    if (Vigente(t)) {
        token = t.acceso;
        return r;
    }

    CerrojoAlmacen cerrojo(almacen);
    if (r = cerrojo.Tomar(EsperaCerrojo); !r.Correcto()) return r;
    // Another caller may have refreshed while this one waited.
    if (r = almacen.Leer(t, existe); r.Correcto()) r = Utilizable(t, existe, ajustes);
    if (!r.Correcto()) return r;
    if (Vigente(t)) {
        token = t.acceso;
        return r;
    }

    Campos campos{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                  {QStringLiteral("refresh_token"), t.renovacion},
                  {QStringLiteral("client_id"), ajustes.cliente}};
    // Microsoft asks for the scopes again; Google keeps the granted ones.
    if (ajustes.proveedor == QLatin1String("microsoft")) campos.append({QStringLiteral("scope"), t.alcance});
    if (!ajustes.secreto.isEmpty()) campos.append({QStringLiteral("client_secret"), ajustes.secreto});
    const RespuestaToken respuesta = LeerRespuestaToken(EnviarFormulario(ajustes.token, campos));
    if (respuesta.resultado.fallo == Fallo::SinAutorizacion) {
        // Kept, so every later call says so at once without asking again.
        t.pendiente = QStringLiteral("el proveedor ya no acepta la autorización (revocada, caducada o "
                                     "cambió la contraseña): %1")
                          .arg(respuesta.resultado.mensaje);
        t.renovacion.clear();
        t.acceso.clear();
        t.caduca = 0;
        almacen.Escribir(t);
        return {Fallo::SinAutorizacion, t.pendiente};
    }
    if (!respuesta.resultado.Correcto()) return respuesta.resultado;

    t.acceso = respuesta.acceso;
    t.caduca = QDateTime::currentSecsSinceEpoch() + respuesta.vida;
    // The old one may be dead now: losing the new one would lose the authorisation.
    if (!respuesta.renovacion.isEmpty()) t.renovacion = respuesta.renovacion;
    if (r = almacen.Escribir(t); !r.Correcto()) {
        r.mensaje += QStringLiteral("; el token de renovación nuevo se perdió y puede hacer falta autorizar de nuevo");
        return r;
    }
    token = t.acceso;
    return Resultado::Bien();
}

}  // namespace platform::oauth
