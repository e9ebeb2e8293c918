#include "reception/ReenvioRespuestas.h"

#include "common/ReportarError.h"
#include "estado/BandejaSalida.h"
#include "platform/smtp/Direcciones.h"
#include "reception/EnviarMail.h"

namespace reception {

void ReenviarPendientes(VistaRecepcion& vista) {
    for (const auto& [respuesta, motivo] : estado::RetirarCaducadas())
        common::AnotarAviso(
            QStringLiteral("Respuesta automática a %1 («%2»): descartada, %3")
                .arg(platform::smtp::Visible(respuesta.destinatario), respuesta.asunto, motivo),
            QStringLiteral("EnviarMail"));
    const QString perfil = PerfilRespuestas();
    while (!vista.CancelarRecepcion()) {
        const auto respuesta = estado::TomarPendiente(perfil);
        if (!respuesta) break;
        EnviarRespuesta(vista, *respuesta, true);
    }
}

}  // namespace reception
