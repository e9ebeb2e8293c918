#include "reception/ResponderDejados.h"

#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "estado/PorResponder.h"
#include "platform/runtime/ErrorSistema.h"
#include "reception/EjecutarAccion.h"

namespace reception {

using platform::runtime::ErrorSistema;

void ResponderDejados(VistaRecepcion& vista, const QString& cuenta) {
    for (const estado::PorResponder& p : estado::TomarPorResponder(cuenta)) {
        try {
            // The senders allowed may have narrowed since the mark was written.
            const RemitenteComando remitente{p.remitente, cuenta, {}};
            if (common::Datos().ExisteRegistro(QStringLiteral("V_MA_EMAILMOV"), p.entrada,
                                               QStringLiteral("UIDL"))) {
                if (const QString motivo = PorQueNoSeResponde(remitente); !motivo.isEmpty())
                    AnotarSinRespuesta(remitente, motivo);
                else
                    EjecutarAccion(vista, p.remitente, p.comando,
                                   estado::OrigenRespuesta{cuenta, p.entrada});
            }
        } catch (const ErrorSistema& e) {
            // Dropped, not tried again: a reply goes at most once.
            common::AnotarAviso(QStringLiteral("Cuenta %1: no se pudo responder al mensaje %2: %3")
                                    .arg(cuenta, p.entrada, e.Descripcion),
                                QStringLiteral("ResponderDejados"));
        }
        estado::OlvidarPorResponder(cuenta, p.entrada);
    }
}

}  // namespace reception
