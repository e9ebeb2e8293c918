#pragma once
// One import of an account's inbox, as LeerOutlook runs it: what its steps
// share, and the failure rules that decide how far a failure reaches.
#include "platform/runtime/Pasos.h"
#include "reception/TamanoMensaje.h"
#include "reception/VistaRecepcion.h"

#include <QString>

#include <optional>

namespace reception {

struct ImportacionCuenta {
    ImportacionCuenta(VistaRecepcion& vista, const QString& cuenta, const QString& carpetaAdjuntos);

    VistaRecepcion& vista;
    const QString cuenta;
    const QString carpetaAdjuntos;
    QString fd, fh;  // the period, from step 7
    // Bytes; a larger message is not read.
    qint64 tamanoMaximo = TamanoMaximoPredeterminadoMB << 20;
    bool saltarMensaje = false;  // the item is not mail (438): passed over, remembered
    bool cancelada = false;
    bool abandonada = false;  // left for want of an account or a folder, not cancelled
    QString rutaMensaje;      // the last message folder computed in this import
    long contador = 0;        // messages of the period met so far, for the bar
    // The failure of the message under way, which passes over it.
    std::optional<platform::runtime::ErrorSistema> fallo;
    // A failure that every message would meet alike (the database, the
    // attachments folder): it stops the import and counts against no message.
    std::optional<platform::runtime::ErrorSistema> falloComun;

    // The import's own rule: some numbers are its business, the rest go to the operator.
    platform::runtime::Manejador manejador;
    // Within one message, a failure that would leave the import passes over
    // the message instead: unattended at once, in the window on Ignore.
    platform::runtime::Manejador manejadorMensaje;
    // A message is never stored without its attachments: one that cannot be
    // saved passes over the message, which the next import tries again.
    platform::runtime::Manejador manejadorAdjunto;

    // "Cancelar" was pressed: the bar full, "Cancelado" shown, the flag cleared.
    bool Cancelar();
};

}  // namespace reception
