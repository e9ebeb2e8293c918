/*
 * Keeps one process-wide ResultadoRecepcion that the imports count into. EstadoInutilizable
 * records the first reason the state file failed and logs it once.
 */
#include "reception/ResultadoRecepcion.h"

#include "common/ReportarError.h"
#include "estado/Estado.h"

namespace reception {

ResultadoRecepcion& Resultado() {
    static ResultadoRecepcion resultado;
    return resultado;
}

void EstadoInutilizable(const QString& motivo) {
    QString& dicho = Resultado().estadoInutilizable;
    // Once a reason is kept, later calls neither replace it nor log again.
    if (!dicho.isEmpty()) return;
    // An empty motivo becomes a generic reason, because an empty field means the state file could
    // be used.
    dicho = motivo.isEmpty() ? QStringLiteral("no se pudo escribir") : motivo;
    common::AnotarAviso(
        QStringLiteral("No se puede usar el estado del programa en %1: %2. No se envía ninguna "
                       "respuesta automática sin guardarla antes allí: los mensajes que la piden "
                       "quedan pendientes hasta que se pueda escribir")
            .arg(estado::ArchivoEstado(), dicho),
        QStringLiteral("EstadoPrograma"));
}

}  // namespace reception
