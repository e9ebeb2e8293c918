#include "reception/CargarRecepcion.h"

#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/Pasos.h"
#include "reception/CarpetaAdjuntos.h"
#include "startup/IniciarSistema.h"

namespace reception {

using namespace platform::runtime;

namespace {

// The load's failure rule: 52 means the attachments folder cannot be
// reached; anything else is put to the operator.
Manejador ReglaCarga() {
    return [](const ErrorSistema& e) {
        if (e.Numero == Err::ArchivoIncorrecto) {
            AvisarCarpetaAdjuntos();
            return Accion::Salir;
        }
        return AccionPorRespuesta(common::Util().MostrarError(e));
    };
}

// The accounts stored so far, as stored; "Todas" first when there is any.
QStringList CuentasConocidas() {
    QStringList cuentas;
    platform::db::Recordset rs;
    common::Datos().AbrirRecordset(
        QStringLiteral("select CUENTAEMAIL AS EMAIL from V_MA_EMAILMOV GROUP BY CUENTAEMAIL"), rs,
        nullptr, platform::db::Cursores::ForwardOnly, platform::db::Bloqueos::ReadOnly);
    if (rs.Bof() && rs.Eof()) return cuentas;
    cuentas << QStringLiteral("Todas");
    while (!rs.Eof()) {
        EjecutarPasosAnidados(ReglaCarga(), {
            [&] {
                const QString valor = common::Util().NoNulo(rs.Fields(QStringLiteral("eMail")).Value());
                if (!valor.trimmed().isEmpty()) cuentas << valor;
            },
            [&] { rs.MoveNext(); },
        });
    }
    return cuentas;
}

void AsegurarCarpetaAdjuntos(QString& carpetaAdjuntos) {
    auto& util = common::Util();
    const QString aplicacion = util.RutaConBarra(CarpetaAplicacion());
    const auto guardar = [](const QString& carpeta) {
        common::GrabaDfg(QStringLiteral("EMAIL_CARPETAADJUNTOS"), carpeta, QString(), false,
                         QStringLiteral("DATOS"), true);
    };
    // Folders keep normal permissions: a read-only folder would refuse the
    // attachments on this platform. A folder that is already there is not a
    // failure: a second database, a lost setting, or another program started
    // at the same moment finds it made.
    const auto asegurar = [](const QString& carpeta) { AsegurarCarpeta(carpeta); };
    if (carpetaAdjuntos.isEmpty()) {
        const QString adjuntos = aplicacion + QStringLiteral("EMAIL/ADJUNTOS/");
        EjecutarPasosAnidados(ReglaCarga(), {
            [&] { asegurar(aplicacion + QStringLiteral("EMAIL/")); },
            [&] { asegurar(adjuntos); },
            [&] { guardar(adjuntos); },
            [&] { carpetaAdjuntos = adjuntos; },
        });
    } else if (!ExisteRuta(carpetaAdjuntos)) {
        EjecutarPasosAnidados(ReglaCarga(), {
            [&] { AsegurarCarpeta(carpetaAdjuntos); },
            [&] { guardar(carpetaAdjuntos); },
        });
    }
    // The import saves nowhere else: a folder that still cannot be used ends
    // the load with the message about it, and the timer is not armed.
    if (!CarpetaAdjuntosUtilizable(carpetaAdjuntos)) Lanzar(Err::ArchivoIncorrecto);
}

void AsegurarCarpetaMails() {
    const QString mails = common::Util().RutaConBarra(CarpetaAplicacion()) + QStringLiteral("Mails/");
    AsegurarCarpeta(mails);
}

}  // namespace

CargaRecepcion CargarRecepcion(VistaRecepcion& vista) {
    CargaRecepcion carga;
    QString textoConexion;
    EjecutarPasos(ReglaCarga(), {
        // 1
        [&] { startup::IniciarSistema(false, QString(), textoConexion, 3); },
        // 2: a value that could not be read is not an empty one, which step 5
        // would replace with the default folder over the company's value.
        [&] {
            QString aux;
            const std::optional<QString> leido = common::CfgLeido(QStringLiteral("EMAIL_CARPETAADJUNTOS"), aux);
            if (!leido) SalirDelProcedimiento();
            carga.carpetaAdjuntos = leido->trimmed();
        },
        // 3
        [&] { vista.MostrarCuentas({}); },
        // 4
        [&] { if (vista.CuentasALaVista()) vista.MostrarCuentas(CuentasConocidas()); },
        // 5
        [&] { AsegurarCarpetaAdjuntos(carga.carpetaAdjuntos); },
        // 6
        [&] { AsegurarCarpetaMails(); },
        // 7
        [&] { carga.completa = true; },
    });
    return carga;
}

}  // namespace reception
