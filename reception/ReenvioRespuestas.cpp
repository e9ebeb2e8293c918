#include "reception/ReenvioRespuestas.h"

#include "common/ReportarError.h"
#include "estado/BandejaSalida.h"
#include "platform/smtp/Direcciones.h"
#include "reception/EnviarMail.h"
#include "reception/Reconexion.h"

#include <QSet>

namespace reception {

void ReenviarPendientes(VistaRecepcion& vista) {
    for (const auto& [respuesta, motivo] : estado::RetirarCaducadas())
        common::AnotarAviso(
            QStringLiteral("Respuesta automática a %1 («%2»): descartada, %3")
                .arg(platform::smtp::Visible(respuesta.destinatario), respuesta.asunto, motivo),
            QStringLiteral("EnviarMail"));
    // A reply given back (the database failed) would be taken again at once:
    // each goes once per turn, and none while the database is away.
    QSet<qint64> tomadas;
    const QString perfil = PerfilRespuestas();
    while (!vista.CancelarRecepcion() && !BasePerdida()) {
        const auto respuesta = estado::TomarPendiente(perfil);
        if (!respuesta) break;
        if (tomadas.contains(respuesta->id)) {
            estado::DevolverRespuesta(respuesta->id);
            break;
        }
        tomadas.insert(respuesta->id);
        EnviarRespuesta(vista, *respuesta, true);
    }
}

}  // namespace reception
