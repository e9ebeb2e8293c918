/*
 * Carries out the browser flow. It opens the loopback listener first so that the listener's port
 * can go into redirect_uri. It builds the authorisation address with a fresh PKCE pair and a
 * random state, and prints it together with an ssh tunnel hint. After the browser comes back, it
 * posts the code and the verifier to the token address. Both requests carry the same redirect
 * address.
 */
#include "platform/oauth/FlujoNavegador.h"

#include "platform/oauth/EscuchaLocal.h"
#include "platform/oauth/PeticionHttp.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace platform::oauth {

namespace {

// Fills bytes from the system generator and encodes them as base64url without padding. 32 bytes
// give 43 characters and 16 give 22.
QString Aleatorio(int bytes) {
    QByteArray datos(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(datos.begin(), datos.end());
    return QString::fromLatin1(datos.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

RespuestaToken Fallido(Fallo fallo, const QString& mensaje) {
    RespuestaToken r;
    r.resultado = {fallo, mensaje};
    return r;
}

}  // namespace

// Hashes the verifier's Latin-1 bytes with SHA-256, and the 32-byte digest encodes to 43
// characters. The verifier is base64url text, so converting it to Latin-1 loses nothing.
QString DesafioS256(const QString& verificador) {
    return QString::fromLatin1(QCryptographicHash::hash(verificador.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Pkce NuevoPkce() {
    // 32 bytes give the 43 characters RFC 7636 asks as the least.
    const QString verificador = Aleatorio(32);
    return {verificador, DesafioS256(verificador)};
}

RespuestaToken AutorizarEnNavegador(const QString& nombre, const Ajustes& a, QTextStream& salida,
                                    std::chrono::seconds espera) {
    EscuchaLocal escucha;
    // The listener has to be open before the address is built, since its port is part of
    // redirect_uri.
    if (const Resultado r = escucha.Abrir(); !r.Correcto()) return Fallido(r.fallo, r.mensaje);
    const Pkce pkce = NuevoPkce();
    // Esperar accepts only a request that carries this value back.
    const QString estado = Aleatorio(16);

    Campos pedir{{QStringLiteral("response_type"), QStringLiteral("code")},
                 {QStringLiteral("client_id"), a.cliente},
                 {QStringLiteral("redirect_uri"), escucha.Direccion()},
                 {QStringLiteral("scope"), a.alcance},
                 {QStringLiteral("state"), estado},
                 {QStringLiteral("code_challenge"), pkce.desafio},
                 {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    // Google gives a refresh token only when asked for offline access, and
    // again on a new authorisation only with the consent screen.
    if (a.proveedor == QLatin1String("google"))
        pedir << QPair{QStringLiteral("access_type"), QStringLiteral("offline")}
              << QPair{QStringLiteral("prompt"), QStringLiteral("consent")};
    if (!a.usuario.isEmpty()) pedir.append({QStringLiteral("login_hint"), a.usuario});
    // The form is joined with '&' when the configured address already has a query. For example,
    // ".../auth?x=1" becomes ".../auth?x=1&response_type=code&...".
    const QString direccion = a.autorizacion + (a.autorizacion.contains(u'?') ? u'&' : u'?') +
                              QString::fromLatin1(CodificarFormulario(pedir));

    const int puerto = escucha.Puerto();
    salida << QStringLiteral("Para autorizar %1, abra esta dirección en un navegador de este equipo y entre "
                             "con esa cuenta:\n\n  %2\n\n")
                  .arg(nombre, direccion)
           << QStringLiteral("Si este equipo no tiene navegador, en otro equipo abra antes un túnel hasta este, "
                             "ssh -L %1:127.0.0.1:%1 USUARIO@ESTE_EQUIPO, y abra allí la dirección.\n")
                  .arg(puerto)
           << QStringLiteral("Esperando la respuesta del navegador en %1 (hasta %2 minutos)...\n")
                  .arg(escucha.Direccion())
                  .arg(espera.count() / 60)
           << Qt::flush;

    QUrlQuery vuelta;
    // A timeout or a listener failure is passed on with its own fault and message.
    if (const Resultado r = escucha.Esperar(estado, espera, vuelta); !r.Correcto()) return Fallido(r.fallo, r.mensaje);
    const QString codigo = vuelta.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // Without a code, the provider came back with an error instead. Its text is shortened by
    // TextoVisible before it is shown.
    if (codigo.isEmpty()) {
        const QString error = TextoVisible(vuelta.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded), 60);
        return Fallido(Fallo::SinAutorizacion, error == QLatin1String("access_denied")
                                                   ? QStringLiteral("se denegó el permiso en la página del proveedor")
                                                   : QStringLiteral("el proveedor no dio la autorización (%1)").arg(error));
    }

    // redirect_uri must repeat the first request's value, and code_verifier must be the one whose
    // challenge was sent earlier.
    Campos campos{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), codigo},
                  {QStringLiteral("redirect_uri"), escucha.Direccion()},
                  {QStringLiteral("client_id"), a.cliente},
                  {QStringLiteral("code_verifier"), pkce.verificador}};
    if (!a.secreto.isEmpty()) campos.append({QStringLiteral("client_secret"), a.secreto});
    // Success or failure is whatever LeerRespuestaToken makes of the answer.
    return LeerRespuestaToken(EnviarFormulario(a.token, campos));
}

}  // namespace platform::oauth
