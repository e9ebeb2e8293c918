/*
 * Holds two pieces of process-wide state for automatic replies: the run's turn (its deadline and
 * the first sending-configuration fault) and a chain of live RespuestasDiferidas that collect
 * replies queued during an import. DiferirRespuesta hands a reply to the innermost collector. Its
 * Enviar sends them one at a time while the database is up, the operator has not cancelled and the
 * deadline holds, and gives the rest back to the outbox. ReenviarPendientes drains the outbox's
 * due replies under the same checks, plus a stop at the first configuration fault.
 */
#include "reception/ReenvioRespuestas.h"

#include "common/ConfiguracionLocal.h"
#include "common/ReportarError.h"
#include "estado/BandejaSalida.h"
#include "platform/smtp/Direcciones.h"
#include "reception/EnviarMail.h"
#include "reception/Reconexion.h"
#include "reception/ResultadoRecepcion.h"

#include <QDeadlineTimer>
#include <QSet>

#include <optional>

namespace reception {

namespace {

// The run's time for replies: armed by a TurnoRespuestas, set at its first send.
struct Turno {
    bool armado = false;
    std::optional<QDeadlineTimer> plazo;
    QString falloConfiguracion;
};
Turno& TurnoActual() {
    static Turno turno;
    return turno;
}

RespuestasDiferidas*& Actuales() {
    static RespuestasDiferidas* actuales = nullptr;
    return actuales;
}

}  // namespace

int PlazoRespuestas() {
    bool correcto = false;
    const int segundos = common::ConfiguracionLocal::Leer()
                             .Valor(QStringLiteral("respuestas"), QStringLiteral("plazo"))
                             .trimmed()
                             .toInt(&correcto);
    // A missing, non-numeric, zero or negative value gives PlazoRespuestasPredeterminado, e.g.
    // "plazo = 0" or "plazo = abc" both give 60.
    return correcto && segundos > 0 ? segundos : PlazoRespuestasPredeterminado;
}

// Arming leaves the deadline unset, so time spent importing before the first send does not count;
// the destructor disarms, after which every check passes and no fault is kept.
TurnoRespuestas::TurnoRespuestas() { TurnoActual() = {true, std::nullopt, {}}; }
TurnoRespuestas::~TurnoRespuestas() { TurnoActual() = {}; }

bool QuedaTiempoRespuestas() {
    Turno& turno = TurnoActual();
    if (!turno.armado) return true;
    // Started lazily on the first check: a setting of 60 gives a 60000 ms timer, computed in 64
    // bits so a large setting does not overflow int.
    if (!turno.plazo) turno.plazo = QDeadlineTimer(static_cast<qint64>(PlazoRespuestas()) * 1000);
    return !turno.plazo->hasExpired();
}

QString FalloConfiguracionDelTurno() { return TurnoActual().falloConfiguracion; }

void AnotarFalloConfiguracionDelTurno(const QString& motivo) {
    Turno& turno = TurnoActual();
    // Only the first fault of an armed turn is kept; later ones neither replace it nor are kept
    // outside a turn.
    if (turno.armado && turno.falloConfiguracion.isEmpty()) turno.falloConfiguracion = motivo;
}

RespuestasDiferidas::RespuestasDiferidas(VistaRecepcion& vista)
    : vista_(vista), anterior_(Actuales()) {
    // Pushes this collector onto the chain; anterior_ restores the outer one in the destructor,
    // which holds as long as collectors end in reverse order of creation.
    Actuales() = this;
}

RespuestasDiferidas::~RespuestasDiferidas() {
    Actuales() = anterior_;
    // Replies never reached, because Enviar was not called or a send threw, go back to the outbox.
    for (const estado::RespuestaPendiente& r : respuestas_) estado::DevolverRespuesta(r.id);
}

bool DiferirRespuesta(const estado::RespuestaPendiente& respuesta) {
    RespuestasDiferidas* actuales = Actuales();
    if (!actuales) return false;
    actuales->respuestas_.append(respuesta);
    return true;
}

void RespuestasDiferidas::Enviar() {
    // Sent from here on: a reply queued meanwhile is not deferred again.
    if (Actuales() == this) Actuales() = anterior_;
    int quedan = 0;
    bool sinTiempo = false;
    while (!respuestas_.isEmpty()) {
        // Taken off the list before the checks, so each reply is either tried or given back
        // exactly once and the destructor cannot return it again.
        const estado::RespuestaPendiente r = respuestas_.takeFirst();
        if (BasePerdida() || vista_.CancelarRecepcion() || !QuedaTiempoRespuestas()) {
            // Not tried: back in the outbox for the next run.
            sinTiempo = sinTiempo || !QuedaTiempoRespuestas();
            estado::DevolverRespuesta(r.id);
            ++Resultado().respuestasNoEnviadas;
            ++quedan;
            continue;
        }
        EnviarRespuesta(vista_, r, false);
    }
    if (sinTiempo)
        common::AnotarAviso(
            QStringLiteral("%1 respuestas automáticas no se intentaron en los %2 s que la recepción "
                           "da a las respuestas ([respuestas] plazo en %3); quedan en la bandeja "
                           "de salida para la próxima recepción")
                .arg(quedan)
                .arg(PlazoRespuestas())
                .arg(common::RutaConfiguracionLocal()),
            QStringLiteral("EnviarMail"));
}

void ReenviarPendientes(VistaRecepcion& vista) {
    // Expired replies are dropped and logged before any is taken, so they are never attempted.
    for (const auto& [respuesta, motivo] : estado::RetirarCaducadas())
        common::AnotarAviso(
            QStringLiteral("Respuesta automática a %1 («%2»): descartada, %3")
                .arg(platform::smtp::Visible(respuesta.destinatario), respuesta.asunto, motivo),
            QStringLiteral("EnviarMail"));
    // A reply given back (the database failed) would be taken again at once:
    // each goes once per turn, and none while the database is away.
    QSet<qint64> tomadas;
    const QString perfil = PerfilRespuestas();
    while (!vista.CancelarRecepcion() && !BasePerdida() && QuedaTiempoRespuestas() &&
           FalloConfiguracionDelTurno().isEmpty()) {
        const auto respuesta = estado::TomarPendiente(perfil);
        if (!respuesta) break;
        // The outbox offered an id already tried in this call, meaning a failed reply came
        // straight back; it is returned and the loop ends so it is not retried forever.
        if (tomadas.contains(respuesta->id)) {
            estado::DevolverRespuesta(respuesta->id);
            break;
        }
        tomadas.insert(respuesta->id);
        EnviarRespuesta(vista, *respuesta, true);
    }
}

}  // namespace reception
