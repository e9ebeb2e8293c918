#include "reception/ResponderDejados.h"

#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "estado/Estado.h"
#include "estado/PorResponder.h"
#include "estado/RespuestasDebidas.h"
#include "platform/runtime/ErrorSistema.h"
#include "reception/EjecutarAccion.h"

namespace reception {

using platform::runtime::ErrorSistema;
namespace Err = platform::runtime::Err;

namespace {

// The replies noted apart while the state file could not be written become
// marks like a stopped program's, for every account at once. Left for a
// later run while the file cannot be used.
void TomarDebidas() {
    try {
        if (const int n = estado::TomarRespuestasDebidas(); n > 0)
            common::AnotarAviso(
                QStringLiteral(
                    "%1 respuestas automáticas que quedaron anotadas en %2 mientras no se "
                    "podía escribir %3 se responden ahora")
                    .arg(n)
                    .arg(estado::ArchivoRespuestasDebidas(), estado::ArchivoEstado()),
                QStringLiteral("ResponderDejados"));
    } catch (const ErrorSistema&) {}
}

}  // namespace

void ResponderDejados(VistaRecepcion& vista, const QString& cuenta) {
    TomarDebidas();
    const QList<estado::PorResponder> dejados = estado::TomarPorResponder(cuenta);
    for (qsizetype i = 0; i < dejados.size(); ++i) {
        const estado::PorResponder& p = dejados[i];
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
            // The database failed, not the reply: this mark and the ones not
            // reached yet are let go for the next import, and the import stops.
            if (common::Datos().ConexionPerdida() || e.Numero == Err::ErrorBaseDatos ||
                e.Numero == Err::ObjetoCerrado) {
                for (qsizetype j = i; j < dejados.size(); ++j)
                    estado::SoltarPorResponder(cuenta, dejados[j].entrada);
                throw;
            }
            // Dropped, not tried again: a reply goes at most once.
            common::AnotarAviso(QStringLiteral("Cuenta %1: no se pudo responder al mensaje %2: %3")
                                    .arg(cuenta, p.entrada, e.Descripcion),
                                QStringLiteral("ResponderDejados"));
        }
        estado::OlvidarPorResponder(cuenta, p.entrada);
    }
}

}  // namespace reception
