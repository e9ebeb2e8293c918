/*
 * Checks and sends one message. Send validates the sender and the single recipient, reads the
 * configuration in effect into an Envio, composes the MIME text and hands everything to
 * EnviarPorCurl. The outcome is kept in ultimo_. Anything short of delivery is raised as an
 * ErrorSistema, whose number ultimo_.error also keeps, so a caller can read how the last send
 * ended after catching it.
 */
#include "platform/smtp/Mensaje.h"

#include "platform/runtime/ErrorSistema.h"
#include "platform/smtp/ComposicionMime.h"
#include "platform/smtp/Direcciones.h"
#include "platform/smtp/TransporteCurl.h"

namespace platform::smtp {

namespace {

constexpr int PuertoDefecto = 25;
constexpr int EnviarPorPuerto = 2;

// A Bool is taken as it is. Numeric text is true when it is non-zero, so "1" and " -1 " are true.
// Any other text is true only when it is "true" in any case, so "yes" and empty text are false.
bool ValorLogico(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed();
    bool numero = false;
    const long n = t.toLong(&numero);
    return numero ? n != 0 : t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// The configuration in effect, as the transfer needs it.
Envio Transferencia(const Configuracion& conf) {
    // Only 2 is accepted. A field that was never set reads as empty text, whose toInt is 0, so it
    // raises SendUsingNoValido.
    if (conf.Valor(NombreCampo::SendUsing).toString().trimmed().toInt() != EnviarPorPuerto)
        runtime::Lanzar(ErrCdo::SendUsingNoValido,
                        QStringLiteral("El valor de configuración sendusing no es válido"));
    Envio envio;
    envio.servidor = conf.Valor(NombreCampo::SmtpServer).toString().trimmed();
    if (envio.servidor.isEmpty())
        runtime::Lanzar(ErrCdo::SinConexion, QStringLiteral("No hay servidor SMTP configurado"));
    const QString puerto = conf.Valor(NombreCampo::SmtpServerPort).toString().trimmed();
    envio.puerto = puerto.isEmpty() ? PuertoDefecto : puerto.toInt();
    envio.ssl = ValorLogico(conf.Valor(NombreCampo::SmtpUseSsl));
    envio.autenticar = conf.Valor(NombreCampo::SmtpAuthenticate).toString().trimmed().toInt() != 0;
    envio.usuario = conf.Valor(NombreCampo::SendUserName).toString();
    envio.clave = conf.Valor(NombreCampo::SendPassword).toString();
    // The token is trimmed, while the user and password are kept exactly as written, so blanks
    // inside a password survive.
    envio.token = conf.Valor(NombreCampo::SendBearerToken).toString().trimmed();
    return envio;
}

}  // namespace

// Starts with its own empty defaults; a caller may point Configuration at another object or clear
// it.
Mensaje::Mensaje() : Configuration(std::make_shared<Configuracion>()) {}

void Mensaje::AgregarCabecera(const QString& nombre, const QString& valor) {
    // A bad name is refused before it is stored, so it never reaches composition. Visible is used
    // for the name shown in the error text.
    if (!EsNombreCabeceraValido(nombre))
        runtime::Lanzar(runtime::Err::ArgumentoNoValido,
                        QStringLiteral("Nombre de cabecera no válido: %1").arg(Visible(nombre)));
    // Headers keep the order they were added in, and a repeated name is kept twice.
    cabeceras_.append({nombre, valor});
}

void Mensaje::Send() {
    // A failure before the transfer is one of settings or addresses: permanent.
    ultimo_ = ResultadoEnvio{};
    try {
        Enviar();
    } catch (const runtime::ErrorSistema& e) {
        // An error from the transfer is already in ultimo_.error. An earlier one, from validation
        // or configuration, finds Numero 0 and is copied in before it is rethrown.
        if (ultimo_.error.Numero == 0) ultimo_.error = e;
        throw;
    }
}

void Mensaje::Enviar() {
    if (From.trimmed().isEmpty())
        runtime::Lanzar(ErrCdo::SinRemitente, QStringLiteral("Falta el remitente (From) del mensaje"));
    // The sender is split into a display name and an address. Only the address goes to MAIL FROM;
    // the name goes only into the composed headers.
    const auto remitente = SepararRemitente(From);
    if (!remitente)
        runtime::Lanzar(ErrCdo::SinRemitente, QStringLiteral("La dirección del remitente no es válida: %1")
                                                  .arg(Visible(From)));
    if (!EsDireccionSimple(To))
        runtime::Lanzar(ErrCdo::DestinatarioRechazado,
                        QStringLiteral("La dirección del destinatario no es válida: %1").arg(Visible(To)));

    const Configuracion defecto;
    // With a null Configuration, an empty one is used. Its sendusing reads as 0, so the send fails
    // with SendUsingNoValido.
    Envio envio = Transferencia(Configuration ? *Configuration : defecto);
    envio.remitente = remitente->direccion;
    envio.destinatario = To;
    envio.datos = ComponerMime({remitente->nombre, remitente->direccion, To, Subject, HTMLBody,
                                cabeceras_});
    envio.atender = Atender;
    envio.antesDeDatos = AntesDeDatos;
    ultimo_ = EnviarPorCurl(envio);
    // Raises the error the transfer recorded, and Send rethrows it unchanged.
    if (ultimo_.desenlace != Desenlace::Entregado) throw ultimo_.error;
}

}  // namespace platform::smtp
