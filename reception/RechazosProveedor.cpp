#include "reception/RechazosProveedor.h"

#include "common/ConfiguracionLocal.h"
#include "platform/runtime/CatalogoErrores.h"

namespace reception {

namespace {

namespace smtp = platform::smtp;

struct Rechazo {
    int codigo;
    const char* ampliado;  // the enhanced status code
    const char* texto;     // also in the answer, where the code alone is ambiguous; "" when not
    const char* queHacer;  // %1: recepcion.conf
};

// Keyed on the enhanced status code; 5.7.8 and 5.7.9 are what any server
// may answer to a wrong password or a weak mechanism, so only Gmail's words
// make them Gmail's.
const Rechazo Tabla[] = {
    {535, "5.7.139", "",
     "Microsoft ya no acepta contraseñas en esta cuenta (autenticación básica desactivada): configure "
     "OAuth2, «token = orden» en la sección [smtp] de %1 (README, «Proveedores»)"},
    {550, "5.7.30", "",
     "Microsoft 365 no acepta contraseñas para enviar desde esta cuenta (SMTP AUTH con contraseña "
     "desactivado): configure OAuth2, «token = orden» en la sección [smtp] de %1 (README, «Proveedores»)"},
    {534, "5.7.9", "Application-specific password required",
     "Gmail exige una contraseña de aplicación: créela en la cuenta de Google (con la verificación en "
     "dos pasos) y guárdela como contraseña del correo, o configure OAuth2, «token = orden» en la "
     "sección [smtp] de %1 (README, «Proveedores»)"},
    {535, "5.7.8", "Username and Password not accepted",
     "Gmail no aceptó el usuario y la contraseña: con la verificación en dos pasos hace falta una "
     "contraseña de aplicación, no la de la cuenta; o configure OAuth2, «token = orden» en la "
     "sección [smtp] de %1 (README, «Proveedores»)"},
};

QString ConRespuesta(const QString& queHacer, const smtp::ResultadoEnvio& envio) {
    return envio.respuesta.isEmpty()
               ? queHacer
               : QStringLiteral("%1. Respuesta del servidor: %2").arg(queHacer, envio.respuesta);
}

}  // namespace

QString QueHacerTrasRechazo(const smtp::ResultadoEnvio& envio) {
    if (envio.desenlace == smtp::Desenlace::Entregado) return {};
    // With a token every refused login is the token's, whatever words the
    // server uses (Gmail answers a bad token as a bad password).
    if (envio.conToken) {
        if (envio.sinMecanismo)
            return QStringLiteral("%1: use la contraseña (quite «token» de la sección [smtp] de %2) "
                                  "o un servidor que acepte OAuth2")
                .arg(envio.error.Descripcion, common::RutaConfiguracionLocal());
        // libcurl leaves after the server's error challenge, before its final answer.
        const bool sinRespuestaFinal = envio.codigo == 0 && envio.fase == smtp::Fase::Autenticacion &&
                                       envio.error.Numero == platform::runtime::ErrCdo::EnvioRechazado;
        if (!sinRespuestaFinal && !smtp::EsRechazoDeAutenticacion(envio)) return {};
        return ConRespuesta(QStringLiteral("el servidor de correo no aceptó el token OAuth2: la "
                                           "autorización puede haber caducado, sido revocada o no "
                                           "incluir el envío por SMTP; autorice la cuenta de nuevo "
                                           "(README, «Proveedores»)"),
                            envio);
    }
    if (!smtp::EsRechazoDeAutenticacion(envio)) return {};
    const QString ampliado = smtp::CodigoAmpliado(envio.respuesta);
    for (const Rechazo& r : Tabla) {
        if (envio.codigo != r.codigo || ampliado != QLatin1String(r.ampliado)) continue;
        if (*r.texto && !envio.respuesta.contains(QLatin1String(r.texto), Qt::CaseInsensitive)) continue;
        return ConRespuesta(QString::fromUtf8(r.queHacer).arg(common::RutaConfiguracionLocal()), envio);
    }
    return {};
}

}  // namespace reception
