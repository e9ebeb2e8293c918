#pragma once
// The synchroniser run before an account's import: it brings the server's
// mail into the local store, e.g. mbsync. Its command comes only from the
// user's own configuration file (common/ConfiguracionLocal.h), section
// [sincronizar] (comando, espera), or [sincronizar CUENTA] for one account.
#include "reception/VistaRecepcion.h"

#include <QString>
#include <QStringList>

namespace reception {

// The command line split into arguments, then {cuenta} and {correo} put
// inside each one, so a name with quotes or blanks stays one argument.
QStringList ArgumentosSincronizar(const QString& linea, const QString& cuenta, const QString& raiz);

// Why an account name may not reach the command line ("" when it may): it
// comes from the shared table and from the store, and a leading '-' would
// make it an option, a '/' or ".." a path elsewhere.
QString NombreCuentaNoValido(const QString& cuenta);

// Runs the configured command for the account, if there is one, contained
// (platform/runtime/ProcesoHijo.h) and with the time-out espera (seconds).
// Only for a valid account name whose folder exists in the mail store. The
// window keeps answering; "Cancelar" stops it. A failure writes one line to
// CVERR.LOG and the status label, never a dialog, and returns false: the
// import then reads what the store already holds. A value still in the
// database (EMAIL_SINCRONIZAR) is never run, only mentioned once.
bool Sincronizar(VistaRecepcion& vista, const QString& cuenta);

}  // namespace reception
