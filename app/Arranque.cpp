#include "app/Arranque.h"

#include "common/ArchivoTemporal.h"
#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "estado/FallosImportacion.h"
#include "platform/db/Motores.h"
#include "platform/db/SqlitePrivado.h"
#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/Entorno.h"
#include "reception/Reconexion.h"
#include "reception/ResultadoRecepcion.h"
#include "reception/ResumenRecepcion.h"

namespace programa {

void CrearCarpetaDatos() {
    // Whoever opens a file there first (the engine, the program's state), the
    // folder and the files are already the user's alone.
    platform::runtime::CrearCarpetaPrivada(platform::db::CarpetaDatos());
    platform::db::ActivarArchivosPrivados();
}

std::optional<int> Reintentar(const Opciones& o, QTextStream& err) {
    if (o.reintentar.isEmpty()) return std::nullopt;
    try {
        const int liberados = estado::LiberarApartados(o.reintentar);
        err << QStringLiteral("Cuenta %1: mensajes que vuelven a intentarse: %2").arg(o.reintentar).arg(liberados)
            << Qt::endl;
    } catch (const platform::runtime::ErrorSistema& e) {
        err << e.Descripcion << Qt::endl;
        return NoFunciono;
    }
    if (!o.recibir) return Bien;
    return std::nullopt;
}

void PrepararArranque(const Opciones& o) {
    platform::runtime::EstablecerLineaComandos(o.linea);
    common::BorrarTrazasViejas();
    // A mistyped database name must not pass for an empty database.
    platform::db::EstablecerAvisoBaseNueva([](const QString& archivo) {
        common::AnotarAviso(QStringLiteral("Base de datos integrada nueva: no existía y se ha creado en %1").arg(archivo),
                            QStringLiteral("Conectar"));
    });
}

void LineaInicio(QTextStream& err) {
    auto& datos = common::Datos();
    err << QStringLiteral("[inicio] base de datos %1 (%2), usuario %3: %4")
               .arg(datos.BaseDeDatos(), datos.Motor(), common::Contexto().UsuarioLogeado,
                    datos.Conectado() ? QStringLiteral("conectado") : QStringLiteral("sin conexión"))
        << Qt::endl;
}

int RecibirUnaVez(const QString& cuenta, const std::function<void()>& recibir, QTextStream& err) {
    reception::ActivarAvance(true);
    recibir();
    const reception::ResultadoRecepcion& r = reception::Resultado();
    // Not a failure of the run: there is nothing in them to import.
    if (r.noSonCorreo > 0)
        err << QStringLiteral("Cuenta %1: %2 archivos del buzón no son correo y no se importan (ver CVERR.LOG)")
                   .arg(cuenta)
                   .arg(r.noSonCorreo)
            << Qt::endl;
    if (r.demasiadoGrandes > 0)
        err << QStringLiteral("Cuenta %1: %2 mensajes superan EMAIL_TAMANO_MAXIMO y no se importan (ver CVERR.LOG)")
                   .arg(cuenta)
                   .arg(r.demasiadoGrandes)
            << Qt::endl;
    Salida salida = Bien;
    if (!common::Datos().Conectado() && !reception::MotivoBasePerdida().isEmpty()) {
        err << QStringLiteral(
                   "No se pudo recibir el correo de %1: se perdió la conexión con la base de datos "
                   "%2: %3")
                   .arg(cuenta, common::Datos().BaseDeDatos(), reception::MotivoBasePerdida())
            << Qt::endl;
        salida = NoFunciono;
    } else if (!common::Datos().Conectado() || r.abandonadas > 0) {
        err << QStringLiteral("No se pudo recibir el correo de %1: la importación no llegó al final").arg(cuenta)
            << Qt::endl;
        salida = NoFunciono;
    } else if (!r.estadoInutilizable.isEmpty()) {
        // Said once already, when it was met.
        salida = NoFunciono;
    } else if (r.pasados > 0 || r.apartados > 0 || r.respuestasNoEnviadas > 0) {
        err << QStringLiteral("Cuenta %1: no todo el correo pasó; mensajes sin importar: %2, apartados: %3, "
                              "respuestas sin enviar: %4 (ver CVERR.LOG)")
                   .arg(cuenta)
                   .arg(r.pasados)
                   .arg(r.apartados)
                   .arg(r.respuestasNoEnviadas)
            << Qt::endl;
        salida = Incompleta;
    }
    // Mail the synchroniser did not fetch was not imported either.
    if (r.sincronizacion == reception::ResultadoRecepcion::Sincronizacion::Fallida) {
        err << QStringLiteral("Cuenta %1: la sincronización falló: %2").arg(cuenta, r.motivoSincronizacion)
            << Qt::endl;
        if (salida == Bien) salida = Incompleta;
    }
    // Replies waiting for the configuration to be mended: the run has not all passed.
    if (!r.configuracionEnvio.isEmpty()) {
        err << QStringLiteral("Cuenta %1: las respuestas automáticas no se enviaron: %2")
                   .arg(cuenta, r.configuracionEnvio)
            << Qt::endl;
        if (salida == Bien) salida = Incompleta;
    }
    // Always the last line: what the journal of the timer keeps.
    err << reception::LineaResumen(cuenta, r) << Qt::endl;
    return salida;
}

}  // namespace programa
