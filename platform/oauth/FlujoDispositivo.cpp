/*
 * Carries out the device-code flow. One form post to the device address gets the device code, the
 * code to show and the verification address, which are printed. The token address is then polled
 * with the device code until some answer other than authorization_pending or slow_down arrives, or
 * until the code's lifetime passes. Provider codes for refusal and expiry, including Microsoft's
 * names, become SinAutorizacion. Any other answer, success or failure, goes back exactly as
 * LeerRespuestaToken built it.
 */
#include "platform/oauth/FlujoDispositivo.h"

#include "platform/oauth/PeticionHttp.h"

#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::oauth {

namespace {

using Reloj = std::chrono::steady_clock;

// Accepts a JSON number or a numeric string. Zero, a negative value, a missing value or text that
// is not a number gives siFalta. For example, "1800" gives 1800, and an absent field reads as 0
// and so gives the default.
qint64 Entero(const QJsonValue& v, qint64 siFalta) {
    const qint64 n = v.isString() ? v.toString().toLongLong() : static_cast<qint64>(v.toDouble());
    return n > 0 ? n : siFalta;
}

RespuestaToken Fallido(Fallo fallo, const QString& mensaje) {
    RespuestaToken r;
    r.resultado = {fallo, mensaje};
    return r;
}

}  // namespace

RespuestaToken AutorizarConCodigo(const QString& nombre, const Ajustes& a, QTextStream& salida) {
    Campos pedir{{QStringLiteral("client_id"), a.cliente}, {QStringLiteral("scope"), a.alcance}};
    if (!a.secreto.isEmpty()) pedir.append({QStringLiteral("client_secret"), a.secreto});
    QJsonObject o;
    QString error;
    // error is compared with invalid_scope below so that the message can point to the browser
    // flow.
    const Resultado r = LeerRespuesta(EnviarFormulario(a.dispositivo, pedir), o, error);
    if (!r.Correcto()) {
        RespuestaToken fallido = Fallido(r.fallo, r.mensaje);
        if (error == QLatin1String("invalid_scope"))
            fallido.resultado.mensaje += QStringLiteral(" (este proveedor no permite esos permisos con un "
                                                        "código de dispositivo: use «flujo = navegador»)");
        return fallido;
    }
    const QString codigoDispositivo = o.value(QLatin1String("device_code")).toString();
    const QString codigoUsuario = TextoVisible(o.value(QLatin1String("user_code")).toString(), 40);
    // Google says verification_url.
    QString direccion = o.value(QLatin1String("verification_uri")).toString();
    if (direccion.isEmpty()) direccion = o.value(QLatin1String("verification_url")).toString();
    direccion = TextoVisible(direccion, 300);
    // If any of the three pieces is missing, the flow stops before anything is printed.
    if (codigoDispositivo.isEmpty() || codigoUsuario.isEmpty() || direccion.isEmpty())
        return Fallido(Fallo::Proveedor, QStringLiteral("la respuesta del proveedor no trae el código que hay que escribir"));
    // expires_in defaults to 900 and is capped at 3600. So 1800 stays 1800 and 7200 becomes 3600,
    // which bounds the pending loop to an hour.
    const qint64 vida = std::min<qint64>(Entero(o.value(QLatin1String("expires_in")), 900), 3600);
    // RFC 8628 §3.2: 5 seconds when the provider says nothing.
    auto intervalo = std::chrono::seconds(std::clamp<qint64>(Entero(o.value(QLatin1String("interval")), 5), 1, 60));

    // Minutes are rounded up: 900 seconds give 15, and 901 give 16.
    salida << QStringLiteral("Para autorizar %1, abra %2 en el navegador de cualquier equipo o teléfono, "
                             "escriba el código %3 y entre con esa cuenta.\n")
                  .arg(nombre, direccion, codigoUsuario)
           << QStringLiteral("Esperando la autorización (el código vale %1 minutos)...\n").arg((vida + 59) / 60)
           << Qt::flush;

    Campos sondeo{{QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
                  {QStringLiteral("device_code"), codigoDispositivo},
                  {QStringLiteral("client_id"), a.cliente}};
    if (!a.secreto.isEmpty()) sondeo.append({QStringLiteral("client_secret"), a.secreto});
    // The deadline counts from after the code was printed, not from when the provider issued it.
    const auto limite = Reloj::now() + std::chrono::seconds(vida);
    for (;;) {
        // The sleep comes before each request, the first included, so the first check comes one
        // interval after the code is shown.
        std::this_thread::sleep_for(intervalo);
        RespuestaToken respuesta = LeerRespuestaToken(EnviarFormulario(a.token, sondeo));
        const QString& e = respuesta.error;
        if (e == QLatin1String("authorization_pending")) {
            // Only a pending answer checks the deadline. With an interval of 5 and a lifetime of
            // 900 that is about 180 requests.
            if (Reloj::now() < limite) continue;
            return Fallido(Fallo::SinAutorizacion, QStringLiteral("el código caducó sin que se autorizara"));
        }
        if (e == QLatin1String("slow_down")) {
            // Each slow_down adds 5 seconds for every later wait, so 5 becomes 10 and then 15.
            // This increase is not held to the 60-second clamp.
            intervalo += std::chrono::seconds(5);
            continue;
        }
        // Microsoft says authorization_declined and code_expired.
        if (e == QLatin1String("access_denied") || e == QLatin1String("authorization_declined"))
            return Fallido(Fallo::SinAutorizacion, QStringLiteral("se denegó el permiso en la página del proveedor"));
        if (e == QLatin1String("expired_token") || e == QLatin1String("code_expired"))
            return Fallido(Fallo::SinAutorizacion,
                           QStringLiteral("el código caducó sin que se autorizara; vuelva a empezar"));
        // Tokens, or any other error or transport failure, come back unchanged; Autorizar then
        // checks resultado.
        return respuesta;
    }
}

}  // namespace platform::oauth
