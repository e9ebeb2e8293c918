/*
 * Turns a provider's HTTP answer into a Resultado and, for the token address, the tokens.
 * LeerRespuesta takes a transport failure first, then parses the body as JSON and reads its
 * "error" code. Success needs status 200, no error code and a JSON object as body. Any other
 * answer becomes one Spanish line built from the code and description and is classed by Clase.
 * LeerRespuestaToken builds on it, reading the tokens and lifetime and checking that each token is
 * printable ASCII.
 */
#include "platform/oauth/RespuestaToken.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace platform::oauth {

namespace {

// A token goes out as one line and into a SASL exchange: printable ASCII only.
bool TokenValido(const QString& token) {
    // An empty token or one over 16 KiB is refused.
    if (token.isEmpty() || token.size() > 16 * 1024) return false;
    // 0x21..0x7e leaves out blanks, control characters and anything outside ASCII, so a token with
    // a trailing space is refused.
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

qint64 Segundos(const QJsonValue& v) {
    // Some endpoints send it as a string.
    const qint64 s = v.isString() ? v.toString().toLongLong() : static_cast<qint64>(v.toDouble());
    // A negative lifetime becomes 0, which the caller reads as "not said".
    return s > 0 ? s : 0;
}

Fallo Clase(const QString& error, int estado) {
    // The grant or refresh token was refused, so asking again cannot help and ObtenerToken marks
    // the authorisation as pending.
    if (error == QLatin1String("invalid_grant")) return Fallo::SinAutorizacion;
    if (error == QLatin1String("temporarily_unavailable") || error == QLatin1String("server_error"))
        return Fallo::Proveedor;
    // With no error code, a 5xx, 429 or 408 counts as temporary (503 gives Proveedor), while a
    // bare 400 falls through to Configuracion.
    if (error.isEmpty() && (estado >= 500 || estado == 429 || estado == 408)) return Fallo::Proveedor;
    return Fallo::Configuracion;
}

}  // namespace

QString TextoVisible(const QString& texto, int maximo) {
    QString limpio;
    // Control characters become spaces before simplified() collapses runs, so "a\n\tb" gives "a
    // b".
    for (const QChar c : texto) limpio += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    limpio = limpio.simplified();
    // 250 characters at the default of 200 give 200 plus "…".
    return limpio.size() > maximo ? limpio.left(maximo) + QStringLiteral("…") : limpio;
}

Resultado LeerRespuesta(const RespuestaHttp& http, QJsonObject& o, QString& error) {
    if (!http.fallo.isEmpty()) return {Fallo::Proveedor, http.fallo};
    QJsonParseError fallo{};
    const QJsonDocument doc = QJsonDocument::fromJson(http.cuerpo, &fallo);
    // A body that is not an object yields an empty object, and then an empty error code.
    o = doc.object();
    error = o.value(QLatin1String("error")).toString();
    if (http.estado == 200 && error.isEmpty()) {
        // A 200 with no error code but an unreadable body is still a failure of the provider.
        if (fallo.error != QJsonParseError::NoError || !doc.isObject())
            return {Fallo::Proveedor, QStringLiteral("la respuesta del proveedor no se entiende")};
        return Resultado::Bien();
    }
    const QString descripcion = TextoVisible(o.value(QLatin1String("error_description")).toString());
    // For example, HTTP 400 with "invalid_request" and a description gives "el proveedor respondió
    // invalid_request (description)".
    QString mensaje = error.isEmpty() ? QStringLiteral("el proveedor respondió HTTP %1").arg(http.estado)
                                      : QStringLiteral("el proveedor respondió %1").arg(TextoVisible(error, 60));
    if (!descripcion.isEmpty()) mensaje += QStringLiteral(" (%1)").arg(descripcion);
    return {Clase(error, http.estado), mensaje};
}

RespuestaToken LeerRespuestaToken(const RespuestaHttp& http) {
    RespuestaToken r;
    QJsonObject o;
    r.resultado = LeerRespuesta(http, o, r.error);
    if (!r.resultado.Correcto()) return r;
    r.acceso = o.value(QLatin1String("access_token")).toString();
    r.renovacion = o.value(QLatin1String("refresh_token")).toString();
    r.vida = Segundos(o.value(QLatin1String("expires_in")));
    // A refresh token is optional, but one that is present must be valid too.
    if (!TokenValido(r.acceso) || (!r.renovacion.isEmpty() && !TokenValido(r.renovacion)))
        r.resultado = {Fallo::Proveedor, QStringLiteral("la respuesta del proveedor no trae un token válido")};
    return r;
}

}  // namespace platform::oauth
