#pragma once
// The replies owed by a program that stopped between storing a message with
// a command and queueing its reply (the marks of estado/PorResponder.h), and
// by runs that could not write the state file (estado/RespuestasDebidas.h).
#include "reception/VistaRecepcion.h"

#include <QString>

namespace reception {

// Answers the messages of the account whose marks were left: those whose row
// is stored are answered now; the others are imported again anyway. When
// the database fails, the marks not answered are kept for the next import
// and the failure is raised.
void ResponderDejados(VistaRecepcion& vista, const QString& cuenta);

}  // namespace reception
