#include "reception/ImportacionCuenta.h"

#include "common/Contexto.h"
#include "platform/ui/MsgBox.h"

namespace reception {

using namespace platform::runtime;

ImportacionCuenta::ImportacionCuenta(VistaRecepcion& v, const QString& c, const QString& carpeta)
    : vista(v), cuenta(c), carpetaAdjuntos(carpeta) {
    manejador = [this](const ErrorSistema& e) {
        if (e.Numero == Err::DemasiadosArchivos || e.Numero == Err::ErrorAccesoRuta) return Accion::Siguiente;
        if (e.Numero == Err::NoAdmitido) {
            saltarMensaje = true;
            return Accion::Siguiente;
        }
        return AccionPorRespuesta(common::Util().MostrarError(e));
    };
    manejadorMensaje = [this](const ErrorSistema& e) {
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
