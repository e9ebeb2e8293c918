#include "reception/EnviarMail.h"

#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "estado/BandejaSalida.h"
#include "estado/Estado.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/Pasos.h"
#include "platform/smtp/Configuracion.h"
#include "platform/smtp/Direcciones.h"
#include "platform/smtp/Mensaje.h"
#include "platform/ui/MsgBox.h"
#include "reception/ProveedoresCorreo.h"
#include "reception/RechazosProveedor.h"
#include "reception/Reconexion.h"
#include "reception/ReenvioRespuestas.h"
#include "reception/ResultadoRecepcion.h"
#include "reception/TokenEnvio.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace reception {

using estado::RespuestaPendiente;

namespace {

using platform::runtime::ErrorSistema;
namespace smtp = platform::smtp;
namespace ui = platform::ui;

struct Aviso {
    QString texto;
    QString titulo;
};

const QString Rutina = QStringLiteral("EnviarMail");

// What the operator is told about a failed send, by error number; a refusal
// by the server says what it refused, except a refused login. Wanting
// encryption is told apart from a wrong password, with what to change.
Aviso AvisoPara(const ErrorSistema& e, const smtp::ResultadoEnvio* envio) {
    const bool deEsteEnvio = envio && envio->error.Numero == e.Numero;
    if (deEsteEnvio && envio->faltaCifrado == smtp::FaltaCifrado::NoOfrecido)
        return {
            QStringLiteral("El servidor de correo no ofrece una conexión cifrada (TLS) y la "
                           "contraseña no se envía sin cifrar.\r\nRevise el servidor y el puerto "
                           "de su cuenta (servidor:587, o servidor:465 para TLS desde el inicio) "
                           "o use un servidor que ofrezca TLS."),
            QStringLiteral(" No se envió el correo ")};
    if (deEsteEnvio && envio->faltaCifrado == smtp::FaltaCifrado::Exigido)
        return {
            QStringLiteral("El servidor de correo exige una conexión cifrada (TLS) que no se pudo "
                           "establecer.\r\nRevise el puerto de su cuenta: servidor:587 (STARTTLS) "
                           "o servidor:465 (TLS desde el inicio)."),
            QStringLiteral(" No se envió el correo ")};
    switch (e.Numero) {
    case platform::runtime::Err::ActualizacionFallida:
        return {QStringLiteral("Los datos de cuenta no son correctos. Por favor verifique la "
                               "configuración de su Cuenta"),
                QStringLiteral("Aviso al Operador")};
    case smtp::ErrCdo::SinConexion:
        return {QStringLiteral(" No hay conexión a internet. Proceso cancelado."),
                QStringLiteral("Error al enviar correo")};
    case smtp::ErrCdo::SinRemitente:
        return {QStringLiteral("Faltan Datos. Verifique su Configuracion"),
                QStringLiteral("Error al enviar correo")};
    case smtp::ErrCdo::EnvioRechazado:
        if (deEsteEnvio && !smtp::EsRechazoDeAutenticacion(*envio))
            return {e.Descripcion, QStringLiteral(" No se envió el correo ")};
        return {QStringLiteral("La dirección de correo y/o la contraseña\r\nno son correctas."),
                QStringLiteral(" No se envió el correo ")};
    default:
        return {e.Descripcion, QStringLiteral(" No se envió el correo. ")};
    }
}

// After a failed step the operator may choose to go on: an object that was
// never made then fails as the old runtime did (91), it does not crash.
template <class T>
T& Objeto(T* objeto) {
    if (!objeto) platform::runtime::Lanzar(platform::runtime::Err::ObjetoNoEstablecido);
    return *objeto;
}

int LimitePorHora(const QString& clave, int defecto) {
    QString aux;
    bool ok = false;
    const int limite = common::Cfg(clave, aux).trimmed().toInt(&ok);
    return ok && limite >= 0 ? limite : defecto;
}

const QString ClaveDireccion = QStringLiteral("EMAIL_RESPUESTAS_HORA");
const QString ClaveDominio = QStringLiteral("EMAIL_RESPUESTAS_HORA_DOMINIO");
const QString ClaveTotal = QStringLiteral("EMAIL_RESPUESTAS_HORA_TOTAL");

estado::LimitesPorHora LimitesConfigurados() {
    return {LimitePorHora(ClaveDireccion, RespuestasPorHora),
            LimitePorHora(ClaveDominio, RespuestasPorHoraDominio),
            LimitePorHora(ClaveTotal, RespuestasPorHoraTotal)};
}

// What the log says of a reply a limit stopped; empty for any other outcome.
QString LimiteQueLaDetiene(qint64 id, const QString& destinatario,
                           const estado::LimitesPorHora& l) {
    switch (id) {
    case estado::LimiteAlcanzado:
        return QStringLiteral("la dirección ya recibió %1 respuestas en la última hora (%2)")
            .arg(QString::number(l.direccion), ClaveDireccion);
    case estado::LimiteDominio:
        return QStringLiteral("el dominio %1 ya recibió %2 respuestas en la última hora (%3)")
            .arg(smtp::Visible(destinatario.trimmed().section(QLatin1Char('@'), -1)),
                 QString::number(l.dominio), ClaveDominio);
    case estado::LimiteTotal:
        return QStringLiteral("ya se enviaron %1 respuestas en la última hora (%2)")
            .arg(QString::number(l.total), ClaveTotal);
    default: return {};
    }
}

QString Quien(const RespuestaPendiente& r) {
    return QStringLiteral("Respuesta automática a %1 («%2»)").arg(smtp::Visible(r.destinatario), r.asunto);
}

// What becomes of the reply in the outbox once this attempt is over.
void Concluir(const RespuestaPendiente& r, const std::optional<smtp::ResultadoEnvio>& envio, bool reintento) {
    if (r.id <= 0) return;
    const int intento = r.intentos + 1;
    QString error = envio ? envio->error.Descripcion : QStringLiteral("faltan los datos de envío");
    const smtp::Desenlace d = envio ? envio->desenlace : smtp::Desenlace::Permanente;
    if (d == smtp::Desenlace::Entregado) {
        estado::QuitarRespuesta(r.id);
        if (reintento) common::AnotarAviso(QStringLiteral("%1: enviada en el intento %2").arg(Quien(r)).arg(intento), Rutina);
        return;
    }
    if (d == smtp::Desenlace::Temporal || d == smtp::Desenlace::Cancelado) {
        // Stopped because the run's time for replies was over, not by the operator.
        if (d == smtp::Desenlace::Cancelado && !QuedaTiempoRespuestas())
            error = QStringLiteral("el servidor no respondió en los %1 s que la recepción da a las "
                                   "respuestas")
                        .arg(PlazoRespuestas());
        QDateTime proximo;
        if (estado::Reprogramar(r.id, error, &proximo)) {
            common::AnotarAviso(QStringLiteral("%1: intento %2 fallido (%3); se reintentará desde %4")
                                    .arg(Quien(r)).arg(intento).arg(error, proximo.toString(Qt::ISODate)),
                                Rutina);
            return;
        }
        common::AnotarAviso(
            QStringLiteral("%1: descartada, no se pudo enviar en %2 horas (intento %3: %4)")
                .arg(Quien(r))
                .arg(estado::HorasEnBandeja)
                .arg(intento)
                .arg(error),
            Rutina);
        return;
    }
    estado::QuitarRespuesta(r.id);
    common::AnotarAviso(QStringLiteral("%1: no se reintenta (%2): %3")
                            .arg(Quien(r),
                                 d == smtp::Desenlace::Desconocido
                                     ? QStringLiteral("se desconoce si el servidor la recibió")
                                     : QStringLiteral("fallo permanente"),
                                 error),
                        Rutina);
}

// A reply that waits for the sending configuration to be mended: a token
// command that failed, a provider that takes no password. After a server's
// refusal the next attempt waits as after a passing failure, so the provider
// is not asked again at every tick; a fault found here costs nothing to look
// at again, and the reply goes with the first run after the mend. Either
// way it keeps its day in the outbox and is never sent with the password instead.
struct Espera {
    QString motivo;  // empty: not tried (the run stopped it), nothing to say
    bool reprogramar = false;
};

void Esperar(const RespuestaPendiente& r, const Espera& e) {
    if (r.id <= 0) return;
    if (!e.reprogramar) {
        estado::DevolverRespuesta(r.id);
        return;
    }
    if (!estado::Reprogramar(r.id, e.motivo))
        common::AnotarAviso(QStringLiteral("%1: descartada, no se pudo enviar en %2 horas (%3)")
                                .arg(Quien(r))
                                .arg(estado::HorasEnBandeja)
                                .arg(e.motivo),
                            Rutina);
}

// One line for the run (log, stderr, the status label), not one per reply:
// the replies after it wait untried.
void DecirFalloConfiguracion(VistaRecepcion& vista, const QString& remitente, const QString& motivo) {
    if (!FalloConfiguracionDelTurno().isEmpty()) return;
    AnotarFalloConfiguracionDelTurno(motivo);
    Resultado().configuracionEnvio = motivo;
    const QString linea = QStringLiteral("No se envían las respuestas automáticas de %1: %2%3 Quedan en la "
                                         "bandeja de salida (%4 horas como mucho) y salen en cuanto se corrija")
                              .arg(smtp::Visible(remitente), motivo,
                                   motivo.endsWith(u'.') ? QString() : QStringLiteral("."))
                              .arg(estado::HorasEnBandeja);
    common::AnotarAviso(linea, Rutina);
    vista.MostrarEstado(linea);
}

// The reply stays in the outbox, no attempt counted: the database failed
// before the send began. A lost link is said once for the whole outage.
void Devolver(const RespuestaPendiente& r, const ErrorSistema& e) {
    estado::DevolverRespuesta(r.id);
    if (BasePerdida()) {
        AnotarBasePerdida(e.Descripcion);
        return;
    }
    common::AnotarAviso(
        QStringLiteral("%1: no se envió porque falló la base de datos (%2); queda en la bandeja "
                       "de salida")
            .arg(Quien(r), e.Descripcion),
        Rutina);
}

}  // namespace

QString PerfilRespuestas() {
    const auto& datos = common::Datos();
    return QStringLiteral("%1@%2/%3")
        .arg(common::Contexto().UsuarioLogeado.trimmed().toUpper(), datos.Servidor().trimmed().toLower(),
             datos.BaseDeDatos().trimmed().toUpper());
}

void EnviarMail(VistaRecepcion& vista, const QString& mensaje, const QString& ctaEmail,
                const QString& asunto, const std::optional<estado::OrigenRespuesta>& origen) {
    RespuestaPendiente respuesta{0, ctaEmail, asunto, mensaje, 0, {}};
    const estado::LimitesPorHora limites = LimitesConfigurados();
    respuesta.id = estado::EncolarRespuesta(ctaEmail, asunto, mensaje, limites, origen, PerfilRespuestas());
    if (respuesta.id == estado::YaRespondida) {
        common::AnotarAviso(QStringLiteral("%1: no se envía, este puesto ya respondió al mensaje %2 de la cuenta %3")
                                .arg(Quien(respuesta), origen->entrada, origen->cuenta),
                            Rutina);
        return;
    }
    if (const QString limite = LimiteQueLaDetiene(respuesta.id, ctaEmail, limites);
        !limite.isEmpty()) {
        common::AnotarAviso(QStringLiteral("%1: no se envía, %2").arg(Quien(respuesta), limite),
                            Rutina);
        return;
    }
    // Never sent without its row and its count against the limits: the
    // message keeps its reply-pending mark, if it could be written, for a
    // run that can record the reply.
    if (respuesta.id == estado::SinBandeja) {
        ++Resultado().respuestasNoEnviadas;
        EstadoInutilizable(QStringLiteral("no se pudo guardar una respuesta en la bandeja de salida"));
        common::AnotarAviso(QStringLiteral("%1: no se envía, no se pudo guardar en %2; queda pendiente")
                                .arg(Quien(respuesta), estado::ArchivoEstado()),
                            Rutina);
        return;
    }
    // During an import it waits for the import's end.
    if (DiferirRespuesta(respuesta)) return;
    EnviarRespuesta(vista, respuesta, false);
}

void EnviarRespuesta(VistaRecepcion& vista, const RespuestaPendiente& respuesta, bool reintento) {
    const QString& mensaje = respuesta.cuerpo;
    const QString& ctaEmail = respuesta.destinatario;
    const QString& asunto = respuesta.asunto;
    auto& datos = common::Datos();
    auto& util = common::Util();
    platform::db::Recordset rs;
    bool hayAjustes = true;
    QString servidor, usuario, clave, nombre, servidorOtro;
    std::unique_ptr<smtp::Mensaje> correo;
    std::shared_ptr<smtp::Configuracion> configuracion;
    smtp::CamposConfiguracion* campos = nullptr;
    ProveedorSmtp proveedor;
    std::optional<smtp::ResultadoEnvio> envio;
    CredencialEnvio credencial;
    // The database failed before the send began: the reply is not at fault.
    std::optional<ErrorSistema> falloBase;
    // The sending configuration must be mended first.
    std::optional<Espera> espera;
    // Whatever way the procedure ends, a first attempt that did not go is
    // counted, and the outbox learns what became of the reply.
    struct Cierre {
        const RespuestaPendiente& respuesta;
        const std::optional<smtp::ResultadoEnvio>& envio;
        const std::optional<ErrorSistema>& falloBase;
        const std::optional<Espera>& espera;
        bool reintento;
        ~Cierre() {
            const bool enviado = envio && envio->desenlace == smtp::Desenlace::Entregado;
            if (enviado)
                ++Resultado().respuestasEnviadas;
            else if (!reintento)
                ++Resultado().respuestasNoEnviadas;
            if (falloBase)
                Devolver(respuesta, *falloBase);
            else if (espera)
                Esperar(respuesta, *espera);
            else
                Concluir(respuesta, envio, reintento);
        }
    } cierre{respuesta, envio, falloBase, espera, reintento};

    if (const QString fallo = FalloConfiguracionDelTurno(); !fallo.isEmpty()) {
        espera = Espera{};
        return;
    }

    const platform::runtime::Manejador manejador = [&](const ErrorSistema& e) {
        // A refusal only the configuration can mend: no prompt for each reply.
        if (envio && envio->error.Numero == e.Numero) {
            if (const QString queHacer = QueHacerTrasRechazo(*envio); !queHacer.isEmpty()) {
                DecirFalloConfiguracion(vista, usuario, queHacer);
                espera = Espera{queHacer, true};
                return platform::runtime::Accion::Salir;
            }
        }
        // A retry asks nothing: its outcome goes to the log.
        if (reintento) return platform::runtime::Accion::Salir;
        // Cancelling is the operator's own doing: nothing to tell.
        if (envio && envio->desenlace == smtp::Desenlace::Cancelado) return platform::runtime::Accion::Salir;
        const Aviso aviso = AvisoPara(e, envio ? &*envio : nullptr);
        ui::MsgBox(aviso.texto, ui::Estilo::OKOnly + ui::Estilo::Critical, aviso.titulo);
        vista.RestablecerPuntero();
        return platform::runtime::AccionPorRespuesta(util.MostrarError(e));
    };
    const auto campo = [&](const char* nombreCorto, const QVariant& valor) {
        Objeto(campos).Item(smtp::NombreCompleto(nombreCorto)) = valor;
    };

    // The user's mail settings come from the database: when it fails, the
    // reply waits in the outbox for it, asking nothing.
    const platform::runtime::Manejador manejadorBase = [&](const ErrorSistema& e) {
        if (BasePerdida() || e.Numero == platform::runtime::Err::ErrorBaseDatos ||
            e.Numero == platform::runtime::Err::ObjetoCerrado) {
            falloBase = e;
            return platform::runtime::Accion::Salir;
        }
        return manejador(e);
    };
    if (!platform::runtime::EjecutarPasos(manejadorBase, {
            [&] {
                hayAjustes = datos.BuscarRegistro(QStringLiteral("ta_usuarios"),
                                                  common::Contexto().UsuarioLogeado,
                                                  QStringLiteral("nombre"), rs, 8, QString(), true);
            },
        }))
        return;
    if (!hayAjustes) {
        // The program is not ended here: the message that asked for this
        // reply is not stored yet, so every restart would meet it again.
        if (!reintento) ui::MsgBox(QStringLiteral("NO HAY CORREO DE MAIL CONFIGURADO"), ui::Estilo::OKOnly);
        return;
    }

    platform::runtime::EjecutarPasos(manejador, {
        [&] { servidor = util.NoNulo(rs.Fields(QStringLiteral("eMail_Server"))); },
        [&] { usuario = util.NoNulo(rs.Fields(QStringLiteral("email_usuario"))); },
        [&] { clave = util.NoNulo(rs.Fields(QStringLiteral("email_Password"))); },
        [&] { nombre = util.NoNulo(rs.Fields(QStringLiteral("Email_Nombre"))); },
        [&] { servidorOtro = util.NoNulo(rs.Fields(QStringLiteral("email_ServerOtro"))); },
        // Nothing more is read: no need to hold the row while sending.
        [&] { datos.CerrarRecordset(rs); },

        [&] { correo = std::make_unique<smtp::Mensaje>(); },
        [&] { configuracion = std::make_shared<smtp::Configuracion>(); },
        [&] { campos = &Objeto(configuracion.get()).Fields(); },
        [&] { Objeto(configuracion.get()).Load(smtp::OrigenDefecto); },

        [&] { proveedor = ElegirProveedor(servidor, servidorOtro); },
        [&] {
            credencial = CredencialPara(
                usuario, proveedor.soloToken ? QStringLiteral("Hotmail (Outlook.com)") : QString(),
                [&vista] { return vista.CancelarRecepcion() != 0 || !QuedaTiempoRespuestas(); });
            if (credencial.cancelado) {
                espera = Espera{};
                platform::runtime::SalirDelProcedimiento();
            }
            if (!credencial.fallo.isEmpty()) {
                DecirFalloConfiguracion(vista, usuario, credencial.fallo);
                espera = Espera{credencial.fallo, false};
                platform::runtime::SalirDelProcedimiento();
            }
        },

        [&] { campo(smtp::NombreCampo::SendUsing, QVariant::fromValue<std::int16_t>(2)); },
        [&] { campo(smtp::NombreCampo::SmtpServer, proveedor.servidor); },
        [&] { campo(smtp::NombreCampo::SmtpServerPort, proveedor.puerto); },
        [&] { campo(smtp::NombreCampo::SmtpAuthenticate, QVariant::fromValue<std::int16_t>(1)); },
        [&] { campo(smtp::NombreCampo::SendUserName, usuario); },
        // With a token the password stays here.
        [&] { campo(smtp::NombreCampo::SendPassword, credencial.token.isEmpty() ? clave : QString()); },
        [&] { campo(smtp::NombreCampo::SendBearerToken, credencial.token); },
        [&] { campo(smtp::NombreCampo::SmtpUseSsl, proveedor.ssl); },
        [&] { Objeto(campos).Update(); },

        [&] { Objeto(correo.get()).To = ctaEmail; },
        [&] {
            if (!usuario.isEmpty())
                Objeto(correo.get()).From = nombre + QLatin1Char('<') + usuario + QLatin1Char('>');
        },
        [&] { Objeto(correo.get()).Subject = asunto; },
        [&] { Objeto(correo.get()).HTMLBody = mensaje; },
        // Every message sent from here is an automatic reply: well-behaved
        // responders must not answer it back.
        [&] {
            Objeto(correo.get()).AgregarCabecera(QStringLiteral("Auto-Submitted"),
                                                 QStringLiteral("auto-replied"));
        },

        [&] { Objeto(correo.get()).Configuration = configuracion; },
        [&] {
            smtp::Mensaje& m = Objeto(correo.get());
            // The window keeps being served while the server is awaited, and "Cancelar" stops the send.
            // So does the end of the run's time for replies.
            m.Atender = [&vista] {
                platform::runtime::DoEvents();
                return !vista.CancelarRecepcion() && QuedaTiempoRespuestas();
            };
            const qint64 id = respuesta.id;
            m.AntesDeDatos = [id] { return id <= 0 || estado::MarcarEnCurso(id); };
            try {
                m.Send();
            } catch (const ErrorSistema&) {
                envio = m.UltimoEnvio();
                throw;
            }
            envio = m.UltimoEnvio();
        },

        [&] { vista.RestablecerPuntero(); },

        [&] {
            correo.reset();
            campos = nullptr;
            configuracion.reset();
        },
    });
}

}  // namespace reception
