#pragma once
// The outbox's turn at each tick and reception: the replies queued by the
// imports go out once the import is over, and replies that could not go
// before are tried again, silently, when their time has come. All of it
// within a time for replies per run: a mail server that never answers
// delays the run by that time at most, and what did not go waits in the
// outbox for the next run.
#include "estado/BandejaSalida.h"
#include "reception/VistaRecepcion.h"

#include <QList>

namespace reception {

// Seconds a run gives its replies when recepcion.conf does not say
// ("[respuestas]", "plazo = segundos").
inline constexpr int PlazoRespuestasPredeterminado = 60;

// While one lives (a run: a reception, a tick) replies are sent within the
// run's time for replies, counted from its first send. Outside of one, a
// send waits on the server as long as the transport's own times allow.
class TurnoRespuestas {
public:
    TurnoRespuestas();
    ~TurnoRespuestas();
    TurnoRespuestas(const TurnoRespuestas&) = delete;
    TurnoRespuestas& operator=(const TurnoRespuestas&) = delete;
};
// Some of the run's time for replies is left (always, outside of a run).
bool QuedaTiempoRespuestas();
// A fault of the sending configuration met in this run (a token command that
// failed, a provider that took no password): said once, and the replies after
// it wait in the outbox untried. Empty when none; outside of a run nothing is kept.
QString FalloConfiguracionDelTurno();
void AnotarFalloConfiguracionDelTurno(const QString& motivo);
// The run's time for replies, in seconds, for messages.
int PlazoRespuestas();

// While one lives, a reply queued in the outbox (EnviarMail) is not sent at
// once but kept for Enviar: an import never waits on a mail server.
class RespuestasDiferidas {
public:
    explicit RespuestasDiferidas(VistaRecepcion& vista);
    // What was not sent is given back to the outbox, held by nobody.
    ~RespuestasDiferidas();
    RespuestasDiferidas(const RespuestasDiferidas&) = delete;
    RespuestasDiferidas& operator=(const RespuestasDiferidas&) = delete;

    // Each reply kept, in its first attempt, while the run's time lasts.
    void Enviar();

private:
    VistaRecepcion& vista_;
    QList<estado::RespuestaPendiente> respuestas_;
    RespuestasDiferidas* anterior_;
    friend bool DiferirRespuesta(const estado::RespuestaPendiente& respuesta);
};

// Kept for the RespuestasDiferidas that lives; false when none does.
bool DiferirRespuesta(const estado::RespuestaPendiente& respuesta);

// Drops (with a log line) what can never go, then tries each reply due now
// once, until none is left, the operator cancels or the run's time is over.
void ReenviarPendientes(VistaRecepcion& vista);

}  // namespace reception
