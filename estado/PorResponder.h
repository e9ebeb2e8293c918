#pragma once
// A message with a command is marked here from just before its row is stored
// until its reply is in the outbox (or is found to need none). A program
// stopped in between leaves the mark, and the next import of the account
// answers the message: its row is already stored, so the import itself never
// meets it again.
#include <QList>
#include <QString>

namespace estado {

struct PorResponder {
    QString entrada;
    QString remitente;
    QString comando;  // the text between the two "#", with them
};

// The message a reply answers. Queued in the outbox, the reply takes the
// message's mark away in the same transaction, so a stop never leaves both.
struct OrigenRespuesta {
    QString cuenta;
    QString entrada;
};

// False when it could not be written (not raised): the reply is then noted
// apart (RespuestasDebidas.h) before the row is stored, or, when even that
// fails, the message is not stored, so that a later import meets it again.
bool AnotarPorResponder(const QString& cuenta, const PorResponder& mensaje);
void OlvidarPorResponder(const QString& cuenta, const QString& entrada);
// Lets the mark go without answering (the database failed meanwhile): held by
// no process, the next import of the account takes it, this program's too.
void SoltarPorResponder(const QString& cuenta, const QString& entrada);

// The marks left for the account by programs that have stopped, now held by
// this one until forgotten. Empty when none or unreadable.
QList<PorResponder> TomarPorResponder(const QString& cuenta);

// A reply owed by a run that could not write this file: marked, held by
// nobody, unless this workstation answered the message or has it marked.
// Inside the caller's transaction; raises when the file fails.
bool MarcarDebida(const QString& cuenta, const PorResponder& mensaje);

// For the outbox, inside its transaction: raises when it cannot be written,
// so the reply and the mark go or stay together.
void OlvidarOrigen(const OrigenRespuesta& origen);

// Messages answered from this workstation, remembered for good: a message
// met again (its row deleted, another database) is never answered twice.
// For the outbox, inside its transaction; both raise when the file fails.
bool Respondido(const OrigenRespuesta& origen);
void AnotarRespondido(const OrigenRespuesta& origen, qint64 momento);

}  // namespace estado
