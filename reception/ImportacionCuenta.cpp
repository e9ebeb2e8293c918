#include "reception/ImportacionCuenta.h"

#include "common/Contexto.h"
#include "platform/ui/MsgBox.h"
#include "reception/CarpetaAdjuntos.h"
#include "reception/Reconexion.h"

namespace reception {

using namespace platform::runtime;

namespace {
// A failure of a step of a message that is the database's, not the message's:
// the link is gone, or a query failed (their values are bound, so a message
// cannot make one fail). The insert's own errors are sorted where it runs.
bool DeLaBase(const ErrorSistema& e) {
    return BasePerdida() || e.Numero == Err::ErrorBaseDatos || e.Numero == Err::ObjetoCerrado;
}
}  // namespace

ImportacionCuenta::ImportacionCuenta(VistaRecepcion& v, const QString& c, const QString& carpeta)
    : vista(v), cuenta(c), carpetaAdjuntos(carpeta) {
    manejador = [this](const ErrorSistema& e) {
        // No prompt per tick while the server is away: the outage is said once.
        if (BasePerdida()) {
            falloComun = e;
            return Accion::Salir;
        }
        if (e.Numero == Err::DemasiadosArchivos || e.Numero == Err::ErrorAccesoRuta)
            return Accion::Siguiente;
        if (e.Numero == Err::NoAdmitido) {
            saltarMensaje = true;
            return Accion::Siguiente;
        }
        return AccionPorRespuesta(common::Util().MostrarError(e));
    };
    manejadorMensaje = [this](const ErrorSistema& e) {
        if (DeLaBase(e)) {
            falloComun = fallo = e;
            return Accion::Siguiente;
        }
        if (e.Numero == Err::DemasiadosArchivos || e.Numero == Err::ErrorAccesoRuta || e.Numero == Err::NoAdmitido)
            return manejador(e);
        if (!platform::ui::Desatendido()) {
            const int respuesta = common::Util().MostrarError(e);
            if (respuesta != platform::ui::Respuesta::Ignore) return AccionPorRespuesta(respuesta);
        }
        fallo = e;
        return Accion::Siguiente;
    };
    manejadorAdjunto = [this](const ErrorSistema& e) {
        // The folder itself gone or read-only fails every message, not this one.
        if ((e.Numero == Err::ErrorAccesoRuta || e.Numero == Err::RutaNoEncontrada) &&
            !CarpetaAdjuntosUtilizable(carpetaAdjuntos)) {
            falloComun = fallo = e;
            return Accion::Siguiente;
        }
        if (e.Numero != Err::ErrorAccesoRuta) return manejadorMensaje(e);
        fallo = e;
        return Accion::Siguiente;
    };
}

bool ImportacionCuenta::Cancelar() {
    if (!vista.CancelarRecepcion()) return false;
    vista.SetValorBarra(vista.MaximoBarra());
    vista.MostrarEstado(QStringLiteral("Cancelado"));
    vista.CancelarRecepcion() = 0;
    return true;
}

}  // namespace reception
