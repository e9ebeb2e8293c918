#pragma once
// What both programs do around the reception's load: releasing set-aside
// messages, the parameter line, and a single --recibir with its exit status.
#include "app/Opciones.h"

#include <functional>
#include <optional>

namespace programa {

// Before anything opens a file in the data folder: the folder made 0700 if
// missing, and every database file the process creates made 0600.
void CrearCarpetaDatos();

// --reintentar: releases the account's set-aside messages. Returns the exit
// status when the program ends here (no --recibir, or a failure).
std::optional<int> Reintentar(const Opciones& o, QTextStream& err);

// Before the load: the parameter line, old traces, the new-database notice.
void PrepararArranque(const Opciones& o);

// The line an unattended run leaves on how start-up went.
void LineaInicio(QTextStream& err);

// Runs recibir (one reception of cuenta), then writes what went wrong and
// the summary line; returns the exit status.
int RecibirUnaVez(const QString& cuenta, const std::function<void()>& recibir, QTextStream& err);

}  // namespace programa
