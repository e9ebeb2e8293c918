#pragma once
// The outbox of automatic replies. A reply is written here before its first
// attempt, so a crash loses nothing; one that fails for a passing reason
// waits for a later tick or run, at growing intervals, for up to a day.
// Before its message text goes out a reply is marked in flight: from then on
// it is never sent again, whatever happens to the process.
#include "estado/PorResponder.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <limits>
#include <optional>

namespace estado {

struct RespuestaPendiente {
    qint64 id = 0;
    QString destinatario;
    QString asunto;
    QString cuerpo;
    int intentos = 0;  // failed attempts so far
    QDateTime creada;
};

// How long a reply is kept trying.
inline constexpr int HorasEnBandeja = 24;

// Result of EncolarRespuesta besides an id.
inline constexpr qint64 SinBandeja = 0;  // estado.db could not be written: try once, keep nothing
inline constexpr qint64 LimiteAlcanzado = -1;  // the address had its replies for this hour
inline constexpr qint64 LimiteDominio = -2;    // so had the address's domain
inline constexpr qint64 LimiteTotal = -3;      // so had this workstation, to anyone
inline constexpr qint64 YaRespondida = -4;     // this workstation answered the message before

// Replies queued in the last hour: to one address, to one domain, to anyone.
// Many addresses of one domain, or of many, cannot get more than these.
struct LimitesPorHora {
    int direccion = 0;
    int dominio = std::numeric_limits<int>::max();
    int total = std::numeric_limits<int>::max();
};

// Counts the reply against the hourly limits and queues it; the first limit
// reached (address, domain, total) stops it. The message it answers, if any,
// loses its reply-pending mark in the same transaction (also when a limit
// stops the reply: it was answered as far as it will be), and is remembered
// as answered once the reply is queued: a reply to a message answered before
// is never queued (YaRespondida).
// perfil names whose mail settings the reply goes out with (the product
// user and database): a retry waits for a run under the same profile.
qint64 EncolarRespuesta(const QString& destinatario, const QString& asunto, const QString& cuerpo,
                        const LimitesPorHora& limites,
                        const std::optional<OrigenRespuesta>& origen = std::nullopt,
                        const QString& perfil = QString());

// Before the message text: false when it could not be written (do not send).
bool MarcarEnCurso(qint64 id);
// The reply left the outbox: delivered, or never to be tried again.
void QuitarRespuesta(qint64 id);
// Back in the outbox as it was, no attempt counted: what kept it from going
// was not the reply's (the database failed before the send began). A later
// tick or run, this program's too, takes it again.
void DevolverRespuesta(qint64 id);
// Another attempt later; false (and the reply removed) when its day is over.
// Returns the time of the next attempt through proximo.
bool Reprogramar(qint64 id, const QString& error, QDateTime* proximo = nullptr);

// The next reply due now under this profile (or queued before profiles were
// kept), taken by this process until it is put back.
std::optional<RespuestaPendiente> TomarPendiente(const QString& perfil = QString());

// Replies that can never be sent: in flight in a process that no longer
// runs (outcome unknown) or past their day, held or not. Removed; returned
// with the reason.
QList<QPair<RespuestaPendiente, QString>> RetirarCaducadas();

// Wait after the n-th failed attempt: 1, 2, 4 ... minutes, at most an hour.
qint64 SegundosHastaReintento(int intentos);

}  // namespace estado
