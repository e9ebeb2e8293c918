#pragma once
// The reception's load, the same with a window or without one: start-up,
// the attachments folder, the accounts known so far, the mails folder.
#include "reception/VistaRecepcion.h"

#include <QString>

namespace reception {

struct CargaRecepcion {
    QString carpetaAdjuntos;  // where the import saves; usable when completa
    bool completa = false;    // the load reached its end: the timer is armed
};

// Start-up may end the program inside it.
CargaRecepcion CargarRecepcion(VistaRecepcion& vista);

}  // namespace reception
