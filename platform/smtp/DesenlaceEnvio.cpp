/*
 * Classifies a finished send from the server's refusal code, the step where it came and whether
 * the message text had started. It also turns a refusal into the Spanish error raised to the
 * caller. EsRechazoDeAutenticacion and PideCifrado tell a refused login apart from a demand for
 * TLS. DesenlacePorRespuesta chooses between retrying and never resending. ErrorDeRechazo builds
 * its text from QueSeRechazo, unless the refusal was for want of encryption or came during a token
 * login.
 */
#include "platform/smtp/DesenlaceEnvio.h"

#include "platform/runtime/CatalogoErrores.h"

#include <QRegularExpression>

namespace platform::smtp {

bool EsRechazoDeAutenticacion(const ResultadoEnvio& r) {
    // A want of encryption is checked first because it can arrive as 530, which would otherwise
    // count as a refused login.
    if (r.faltaCifrado != FaltaCifrado::Ninguna) return false;
    if (r.codigo == 530 || r.codigo == 534 || r.codigo == 535) return true;
    // Any other 5xx counts only during AUTH: 550 at MAIL FROM is not a login refusal, but 554
    // during AUTH is.
    return r.fase == Fase::Autenticacion && r.codigo >= 500;
}

bool PideCifrado(int codigo, const QString& respuesta) {
    if (codigo == 538) return true;
    if (codigo != 530) return false;
    // The code and its enhanced status are not the server's words.
    const QString texto = respuesta.mid(3);
    // mid(3) drops only the three-digit code, so "530 5.7.0 Must issue a STARTTLS command first"
    // is searched from " 5.7.0 Must..." and matches "TLS".
    return texto.contains(QStringLiteral("TLS"), Qt::CaseInsensitive) ||
           texto.contains(QStringLiteral("encrypt"), Qt::CaseInsensitive);
}

QString CodigoAmpliado(const QString& respuesta) {
    // After the three digits and their blank or dash: class.subject.detail.
    static const QRegularExpression Patron(
        QStringLiteral("^[2-5][0-9][0-9][ -]([245]\\.[0-9]{1,3}\\.[0-9]{1,3})(?![0-9.])"));
    // The answer is trimmed first. "550 5.1.1 User unknown" gives "5.1.1". The lookahead rejects a
    // fourth digit or a trailing dot, and a class other than 2, 4 or 5 gives an empty result, as
    // "250-SIZE 1000" does.
    return Patron.match(respuesta.trimmed()).captured(1);
}

Desenlace DesenlacePorRespuesta(int codigo, Fase fase, bool datosEmpezados) {
    // A definite answer says what happened, even after the message text.
    if (codigo >= 400 && codigo < 500) return Desenlace::Temporal;
    // A 5xx is permanent even after the final dot. Only a missing answer is undecided.
    if (codigo >= 500) return Desenlace::Permanente;
    // No answer: once the text has started, the server may have it all.
    if (datosEmpezados || fase == Fase::FinDatos) return Desenlace::Desconocido;
    return Desenlace::Temporal;
}

QString QueSeRechazo(Fase fase) {
    switch (fase) {
    case Fase::Conexion:
    case Fase::Saludo: return QStringLiteral("la conexión");
    case Fase::Autenticacion: return QStringLiteral("el usuario y la contraseña");
    case Fase::Remitente: return QStringLiteral("el remitente");
    case Fase::Destinatario: return QStringLiteral("el destinatario");
    case Fase::InicioDatos:
    case Fase::Datos:
    case Fase::FinDatos:
    case Fase::Cierre: return QStringLiteral("el mensaje");
    }
    // Reached only by a value outside the enumeration, since the switch names every step.
    return QStringLiteral("el mensaje");
}

runtime::ErrorSistema ErrorDeRechazo(const ResultadoEnvio& r) {
    // A 451 at Destinatario reads "El servidor de correo no aceptó el destinatario por ahora. Su
    // respuesta: …".
    const QString temporal =
        r.codigo >= 400 && r.codigo < 500 ? QStringLiteral(" por ahora") : QString();
    // The order of choice matters: a demand for TLS wins over a token login, which wins over the
    // step's own name.
    const QString que = r.faltaCifrado == FaltaCifrado::Exigido ? QStringLiteral("la conexión sin cifrar")
                        : r.conToken && r.fase == Fase::Autenticacion
                            ? QStringLiteral("el usuario y el token OAuth2")
                            : QueSeRechazo(r.fase);
    return {runtime::ErrCdo::EnvioRechazado,
            QStringLiteral("El servidor de correo no aceptó %1%2. Su respuesta: %3")
                .arg(que, temporal, r.respuesta),
            QString()};
}

}  // namespace platform::smtp
