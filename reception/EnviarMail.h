#pragma once
// Sends one message over SMTP with the mail settings of the program's user.
// Every message is an automatic reply: it goes through the outbox, so a
// passing failure is tried again later, and hourly limits per address, per
// domain and in total bound what a crowd of senders can cause.
#include "estado/BandejaSalida.h"
#include "reception/VistaRecepcion.h"

#include <QString>

#include <optional>

namespace reception {

// The hourly limits when their settings are missing or not a number: to one
// address (EMAIL_RESPUESTAS_HORA), to one domain (EMAIL_RESPUESTAS_HORA_DOMINIO)
// and to anyone (EMAIL_RESPUESTAS_HORA_TOTAL).
inline constexpr int RespuestasPorHora = 10;
inline constexpr int RespuestasPorHoraDominio = 20;
inline constexpr int RespuestasPorHoraTotal = 60;

// mensaje: the HTML body; ctaEmail: the recipient; asunto: the subject;
// origen: the stored message this replies to, if any (see EncolarRespuesta).
void EnviarMail(VistaRecepcion& vista, const QString& mensaje, const QString& ctaEmail,
                const QString& asunto,
                const std::optional<estado::OrigenRespuesta>& origen = std::nullopt);

// Whose mail settings a reply goes out with: the product user on this
// database. Queued under it, a reply is retried only by a run under it.
QString PerfilRespuestas();

// One attempt at a reply of the outbox. The first attempt tells the operator
// what failed; a retry (reintento) asks nothing and writes to the log.
void EnviarRespuesta(VistaRecepcion& vista, const estado::RespuestaPendiente& respuesta,
                     bool reintento);

}  // namespace reception
