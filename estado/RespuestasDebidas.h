#pragma once
// Replies owed while estado.db cannot be written. A message that asks for a
// reply is stored all the same once its reply is noted here: a small file of
// its own beside estado.db, private to the user, only ever appended to, one
// line per message. The first run that can write estado.db turns the lines
// into reply-pending marks (PorResponder.h), which are answered as a stopped
// program's are, and removes the file. Only what is noted here is answered
// later: nothing is guessed from the stored rows, so a new or replaced
// estado.db never answers old mail again.
#include "estado/PorResponder.h"

#include <QString>

namespace estado {

// The file, for messages and tests.
QString ArchivoRespuestasDebidas();

// Notes the message's reply and has it on the disk before returning, so its
// row may be stored next. False when it could not (a full disk, a folder
// that cannot be written): the message must not be stored then.
bool AnotarRespuestaDebida(const QString& cuenta, const PorResponder& mensaje);
// The message's row was not stored by this program after all (another one
// stored it first, or its import failed): one line of it owes nothing.
void RetirarRespuestaDebida(const QString& cuenta, const QString& entrada);

// Takes the file, and any a program left while taking it: each message
// still owed that this workstation has neither answered nor marked is
// marked, held by nobody. Returns how many were marked. Raises when
// estado.db cannot be written: the lines then wait for a later run.
int TomarRespuestasDebidas();

}  // namespace estado
