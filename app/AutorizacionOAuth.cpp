/*
 * Serves --autorizar and --token without loading the reception. The account name is checked first,
 * then the user's recepcion.conf is read and its [oauth NOMBRE] section becomes
 * platform::oauth::Ajustes. Only then does --token fetch an access token, or --autorizar run the
 * authorisation. Failures in the settings and at the provider all go through fallar: one line on
 * err made of a prefix naming the command, the message, and advice from Consejo, while
 * CodigoSalida turns the same Fallo into the exit status. With neither option there is no status,
 * and main goes on.
 */
#include "app/AutorizacionOAuth.h"

#include "common/ConfiguracionLocal.h"
#include "platform/oauth/Ajustes.h"
#include "platform/oauth/Autorizar.h"
#include "platform/oauth/TokenAcceso.h"
#include "reception/Sincronizar.h"

namespace programa {

namespace {

using platform::oauth::Fallo;

// Fallo::Local, and any value the switch does not list, falls out of it to NoFunciono, 1; the
// others map one to one onto Salida.
int CodigoSalida(Fallo fallo) {
    switch (fallo) {
    case Fallo::Ninguno: return Bien;
    case Fallo::Configuracion: return OpcionesMal;
    case Fallo::SinAutorizacion: return SinAutorizacion;
    case Fallo::Proveedor: return ProveedorNoResponde;
    case Fallo::Local: break;
    }
    return NoFunciono;
}

// Advice begins with "; " so it continues the failure's line: for SinAutorizacion and name c1 the
// line ends "; autorice con: recepcion-email --autorizar c1". Ninguno and Local get nothing.
QString Consejo(Fallo fallo, const QString& nombre) {
    switch (fallo) {
    case Fallo::SinAutorizacion:
        return QStringLiteral("; autorice con: recepcion-email --autorizar %1").arg(nombre);
    case Fallo::Proveedor: return QStringLiteral("; vuelva a intentarlo más tarde");
    case Fallo::Configuracion:
        return QStringLiteral("; revise [oauth %1] en %2").arg(nombre, common::RutaConfiguracionLocal());
    default: return {};
    }
}

}  // namespace

std::optional<int> AtenderOAuth(const Opciones& o, QTextStream& out, QTextStream& err) {
    const bool token = !o.token.isEmpty();
    // Should both be set, --token is served; LeerOpciones has already refused that pair before
    // main gets here.
    if (!token && o.autorizar.isEmpty()) return std::nullopt;
    const QString nombre = token ? o.token : o.autorizar;
    const QString inicio = token ? QStringLiteral("No se obtuvo el token de %1: ").arg(nombre)
                                 : QStringLiteral("No se autorizó %1: ").arg(nombre);
    const auto fallar = [&](Fallo fallo, const QString& mensaje) {
        err << inicio << mensaje << Consejo(fallo, nombre) << Qt::endl;
        return CodigoSalida(fallo);
    };
    // The name names the store's file and stands in the mbsync and
    // recepcion.conf lines that run this command.
    if (const QString motivo = reception::NombreCuentaNoValido(nombre); !motivo.isEmpty()) {
        err << inicio << motivo << Qt::endl;
        return OpcionesMal;
    }

    // A refused file has said why already, on err and in the log.
    const common::ConfiguracionLocal configuracion = common::ConfiguracionLocal::Leer();
    if (configuracion.Rechazada()) return OpcionesMal;
    const QString seccion = QStringLiteral("oauth ") + nombre;
    // Both keys are checked only for presence and their values dropped: with neither, the section
    // counts as missing; with either, LeerAjustes judges the rest and its Resultado carries what
    // is wrong.
    bool hayProveedor = false, hayCliente = false;
    configuracion.Valor(seccion, QStringLiteral("proveedor"), &hayProveedor);
    configuracion.Valor(seccion, QStringLiteral("cliente"), &hayCliente);
    if (!hayProveedor && !hayCliente) {
        err << inicio << QStringLiteral("%1 no tiene la sección [oauth %2] (vea «Proveedores» en el README)")
                             .arg(common::RutaConfiguracionLocal(), nombre)
            << Qt::endl;
        return OpcionesMal;
    }
    platform::oauth::Ajustes ajustes;
    const platform::oauth::Resultado leidos = platform::oauth::LeerAjustes(
        [&](const QString& clave) { return configuracion.Valor(seccion, clave); }, ajustes);
    if (!leidos.Correcto()) return fallar(leidos.fallo, leidos.mensaje);

    if (token) {
        QString acceso;
        const platform::oauth::Resultado r = platform::oauth::ObtenerToken(nombre, ajustes, acceso);
        if (!r.Correcto()) return fallar(r.fallo, r.mensaje);
        // The token alone on its line, flushed at once, since whoever runs --token reads out as
        // the token.
        out << acceso << '\n' << Qt::flush;
        return Bien;
    }
    const platform::oauth::Resultado r = platform::oauth::Autorizar(nombre, ajustes, out);
    if (!r.Correcto()) return fallar(r.fallo, r.mensaje);
    out << QStringLiteral("Autorizado %1. Compruébelo con: recepcion-email --token %1\n").arg(nombre) << Qt::flush;
    return Bien;
}

}  // namespace programa
