#pragma once
// The business database while its server is away (a restart at night, the
// network). The import stops at the first sign of a lost link, with one
// CVERR.LOG line for the whole outage; the ticks after it try a new
// connection, at first each one and then after growing pauses, and one more
// line says when the database is back.
#include "reception/VistaRecepcion.h"

#include <QString>

namespace reception {

// At the start of a tick or of "Recibir": whether the business database can
// be used, a lost connection being replaced by a new one when its turn has
// come. ahora: the operator asked for it, so no pause is waited for.
bool BaseDisponible(VistaRecepcion& vista, bool ahora);

// The connection of the business database has lost its link.
bool BasePerdida();

// Says the outage, once until the database is back: motivo is what the
// failing statement was told.
void AnotarBasePerdida(const QString& motivo);

// Why the database could not be reached in this run, for the end of an
// unattended run; empty when it never was lost.
QString MotivoBasePerdida();

// Tests start with no outage under way.
void OlvidarCaidaBase();

}  // namespace reception
