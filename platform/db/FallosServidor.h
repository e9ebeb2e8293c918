#pragma once
// Which failures of a database belong to the server and not to the values a
// statement carried: the link to the server broke (a restart, the network, a
// connection that timed out), or a condition of the server that any
// statement would meet (locks, a read-only database, rights, a table or
// column missing). Callers treat these as the run's failure, never as the
// failure of the row they were writing.
#include "platform/db/Errores.h"

#include <QString>

namespace platform::db {

// An ODBC diagnostic that says the link to the server is gone: SQLSTATE class
// 08, a connection time-out (HYT01), and the drivers' own numbers for it
// (MariaDB's client and server, FreeTDS).
bool EnlacePerdido(const QString& sqlstate, long nativo);

// An error, with the native numbers as SQL Server gives them, that the
// statement's values did not cause.
bool FalloDelServidor(const ErrorBaseDatos& e);

}  // namespace platform::db
