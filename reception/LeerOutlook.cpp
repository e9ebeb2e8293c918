#include "reception/LeerOutlook.h"

#include "common/ArchivoTemporal.h"
#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "common/FechaServidor.h"
#include "common/ReportarError.h"
#include "estado/Estado.h"
#include "platform/mail/Aplicacion.h"
#include "platform/mail/LecturaAnticipada.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/Pasos.h"
#include "platform/ui/MsgBox.h"
#include "reception/CarpetaAdjuntos.h"
#include "reception/EntradasConocidas.h"
#include "reception/EntradasRecordadas.h"
#include "reception/ImportacionCuenta.h"
#include "reception/ImportacionMensaje.h"
#include "reception/LoteFilas.h"
#include "reception/MensajeFallido.h"
#include "reception/PeriodoImportacion.h"
#include "reception/Reconexion.h"
#include "reception/ReenvioRespuestas.h"
#include "reception/ResponderDejados.h"
#include "reception/ResultadoRecepcion.h"
#include "reception/ResumenRecepcion.h"
#include "reception/Sincronizar.h"
#include "reception/TamanoMensaje.h"

#include <future>
#include <optional>

namespace reception {

using namespace platform::runtime;
namespace mail = platform::mail;

namespace {

// Step 1.
void ComprobarCuenta(ImportacionCuenta& imp) {
    if (!imp.cuenta.isEmpty()) return;
    platform::ui::MsgBox(QStringLiteral("Debe configurar al menos 1 cuenta"),
                         platform::ui::Estilo::OKOnly + platform::ui::Estilo::Critical,
                         QStringLiteral("Aviso al Operador"));
    imp.abandonada = true;
    SalirDelProcedimiento();
}

// Nothing is saved outside the configured folder, so without one nothing is imported.
void ComprobarCarpeta(ImportacionCuenta& imp) {
    if (CarpetaAdjuntosUtilizable(imp.carpetaAdjuntos)) return;
    AvisarCarpetaAdjuntos();
    imp.abandonada = true;
    SalirDelProcedimiento();
}

// The database went away in a step that does not raise (the settings and the
// server's clock read it and carry on): nothing more is tried.
void ComprobarBase(ImportacionCuenta& imp) {
    if (!BasePerdida()) return;
    imp.falloComun = ErrorSistema{Err::ObjetoCerrado, QString(), QStringLiteral("LeerOutlook")};
    SalirDelProcedimiento();
}

// Step 6's setting. A value that could not be read is not an unset one:
// nothing is written over it, and nothing is imported without it.
QString LeerPeriodo(ImportacionCuenta& imp) {
    QString aux;
    const std::optional<QString> leido = common::CfgLeido(QStringLiteral("ACTUALIZA_OUTLOOK"), aux);
    if (leido) return leido->trimmed();
    ComprobarBase(imp);
    imp.abandonada = true;
    SalirDelProcedimiento();
}

// Step 7's period from a value the table does not know: every message would
// fail on it, so it is the import's failure, said once per value, and no
// message is tried until the setting is corrected.
void ExigirPeriodoConocido(ImportacionCuenta& imp, const QString& periodo) {
    common::AvisarUnaVez(
        QStringLiteral("Cuenta %1: ACTUALIZA_OUTLOOK vale \"%2\", que no es ningún periodo (%3); "
                       "no se importa "
                       "nada hasta corregirlo")
            .arg(imp.cuenta, periodo, PeriodosConocidos().join(QStringLiteral(", "))),
        QStringLiteral("LeerOutlook"));
    imp.vista.MostrarEstado(QStringLiteral("ACTUALIZA_OUTLOOK no es un periodo conocido"));
    imp.abandonada = true;
    SalirDelProcedimiento();
}

// What stopped the import for every message at once, said as it deserves:
// a lost database once per outage, the attachments folder as at the start,
// anything else once per text.
void DecirFalloComun(const ImportacionCuenta& imp) {
    const ErrorSistema& e = *imp.falloComun;
    if (BasePerdida()) {
        AnotarBasePerdida(e.Descripcion);
        return;
    }
    if (!CarpetaAdjuntosUtilizable(imp.carpetaAdjuntos)) {
        AvisarCarpetaAdjuntos();
        return;
    }
    common::AvisarUnaVez(
        QStringLiteral("Cuenta %1: la importación se detiene por un fallo que no es de ningún "
                       "mensaje: error %2: %3")
            .arg(imp.cuenta)
            .arg(e.Numero)
            .arg(e.Descripcion),
        QStringLiteral("LeerOutlook"));
}

// Step 3: the store is brought up to date first; a failure to do so is
// logged, and the store's mail is still read. The inbox is listed on a
// thread of its own while the entries the account has stored, and those
// remembered for its files, are read here for step 9: with tens of
// thousands of messages each takes a while, and a rescan is little else.
std::optional<mail::Elementos> AbrirBandeja(ImportacionCuenta& imp, EntradasConocidas& conocidas,
                                            EntradasRecordadas& recordadas) {
    Sincronizar(imp.vista, imp.cuenta);
    const mail::Aplicacion aplicacion;
    const mail::Carpeta bandeja = aplicacion.GetNamespace(QStringLiteral("MAPI")).Folders(imp.cuenta).Folders(
        QStringLiteral("Bandeja de entrada"));
    // Waited for on every way out, a failure here included.
    std::future<mail::Elementos> listado = std::async(std::launch::async, [bandeja] { return bandeja.Items(); });
    conocidas.Leer(imp.cuenta.trimmed());
    recordadas.Leer(imp.cuenta);
    mail::Elementos elementos = listado.get();
    AnotarOmitidos(imp.cuenta, elementos.Omitidos());
    return elementos;
}

// The batch's rows are committed before the import returns: the replies,
// the synchroniser of the next account and the next tick come after. A
// commit that fails stops the import as a lost database would.
void TerminarLote(ImportacionCuenta& imp, LoteFilas& lote) {
    if (BasePerdida() || lote.Confirmar() || imp.falloComun) return;
    const auto& errores = common::Datos().Conexion().Errors();
    imp.falloComun = errores.Count() > 0 ? ErrorSistema{errores.Item(0).Number, errores.Item(0).Description,
                                                         QStringLiteral("LeerOutlook")}
                                         : ErrorSistema{Err::ErrorBaseDatos, QString(), QStringLiteral("LeerOutlook")};
}

// Step 9: every message of the inbox. The next ones are read and parsed
// ahead, on a thread that sees only the files, the period, the set of known
// entries and the identifiers remembered for the files, all read by then.
void ImportarMensajes(ImportacionCuenta& imp, mail::Elementos& elementos, const EntradasConocidas& conocidas,
                      EntradasRecordadas& recordadas) {
    const long total = elementos.Count();
    long posicion = 0;
    // What was learnt of the files is written on every way out, once the
    // reading thread has stopped; files not met are forgotten only after a
    // pass over the whole inbox.
    struct Guardado {
        EntradasRecordadas& recordadas;
        bool completa = false;
        ~Guardado() { recordadas.Guardar(completa); }
    } guardado{recordadas};
    const bool asuntos = imp.vista.EstadoALaVista();
    const qint64 maximo = imp.tamanoMaximo;
    mail::LecturaAnticipada lectura(elementos, [&conocidas, &recordadas, fd = imp.fd, fh = imp.fh, asuntos,
                                                maximo](const mail::Elemento& e) {
        if (!EnPeriodo(e.SegundosRecibido(), fd, fh)) return mail::Lectura::Nada;
        if (e.Tamano() > maximo) return mail::Lectura::Nada;
        if (!Conocido(e, conocidas, recordadas)) return mail::Lectura::Completa;
        return asuntos ? mail::Lectura::Asunto : mail::Lectura::Nada;
    });
    lectura.Abrir();
    // The new messages ready behind the current one are asked about with it.
    ConsultasAdelantadas consultas([&lectura](const std::function<void(const mail::Elemento&)>& ver) {
        lectura.Mirar(
            [&ver](const mail::Elemento& e, mail::Lectura leida) {
                if (leida == mail::Lectura::Completa) ver(e);
            },
            mail::LimitesLecturaAnticipada().elementos);
    });
    // Unattended, no prompt waits for anyone while a batch is open.
    LoteFilas lote(platform::ui::Desatendido());
    ImportacionMensaje mensaje(imp, conocidas, recordadas, consultas, lote);
    try {
        while (std::optional<mail::Elemento> siguiente = lectura.Siguiente()) {
            MostrarAvance(imp.cuenta, ++posicion, total);
            mensaje.Importar(*siguiente);
            lectura.Devolver(std::move(*siguiente));
        }
    } catch (...) {
        TerminarLote(imp, lote);
        throw;
    }
    TerminarLote(imp, lote);
    if (imp.falloComun) SalirDelProcedimiento();
    guardado.completa = true;
}

}  // namespace

void LeerOutlook(VistaRecepcion& vista, const QString& cuenta, const QString& carpetaAdjuntos, QString& fd,
                 QString& fh) {
    ImportacionCuenta imp(vista, cuenta, carpetaAdjuntos);
    imp.fd = fd;
    imp.fh = fh;
    std::optional<mail::Elementos> elementos;
    EntradasConocidas conocidas;
    EntradasRecordadas recordadas;
    QString periodo;  // the setting "ACTUALIZA_OUTLOOK", read in step 6
    bool sinPeriodo = false;
    // The trace is closed when the import returns: left open, every import
    // would hold one more file number until none were left.
    struct CierreTraza {
        ~CierreTraza() { common::CerrarTraza(); }
    } cierre;
    // The replies wait for the import's end: no message waits on a mail server.
    RespuestasDiferidas diferidas(vista);

    const bool completa = EjecutarPasos(imp.manejador, {
        // 1
        [&] { ComprobarCuenta(imp); },
        [&] { ComprobarCarpeta(imp); },
        // 2
        [&] { common::Traza(1, QStringLiteral("INICIO")); },
        // 3
        [&] { elementos = AbrirBandeja(imp, conocidas, recordadas); },
        // 4
        [&] {
            if (!imp.Cancelar()) return;
            imp.cancelada = true;
            SalirDelProcedimiento();
        },
        // 5
        [&] {
            imp.contador = 0;
            vista.MostrarEstado(QStringLiteral("Sincronizando..."));
            vista.SetRangoBarra(0, elementos ? elementos->Count() : 0);
        },
        // 6, one step per statement: a failure storing the default still
        // leaves the default in use.
        [&] { periodo = LeerPeriodo(imp); },
        [&] { common::Traza(2, QStringLiteral("1")); },
        [&] { sinPeriodo = periodo.isEmpty(); },
        Si(sinPeriodo, {
            [&] {
                common::GrabaDfg(QStringLiteral("ACTUALIZA_OUTLOOK"), PeriodoPredeterminado(), QString(), false,
                                 QStringLiteral("DATOS"), true);
            },
            [&] { periodo = PeriodoPredeterminado(); },
        }),
        // 7: a step of its own, so that a failure reading the setting still
        // leaves the period computed. Each date from its own reading of the
        // server's clock.
        [&] {
            const QDateTime desde = common::FechaServidor();
            const QDateTime hasta = common::FechaServidor();
            if (!CalcularPeriodo(periodo, desde, hasta, imp.fd, imp.fh)) ExigirPeriodoConocido(imp, periodo);
        },
        // 8
        [&] { DoEvents(); },
        // Said before any message: without the state file no reply is sent.
        [&] {
            if (!estado::SePuedeEscribir()) EstadoInutilizable(estado::UltimoFallo());
        },
        // Messages stored by an import that stopped before answering them.
        [&] { ResponderDejados(vista, cuenta); },
        // A step of its own: a failure reading it leaves the default in use.
        [&] { imp.tamanoMaximo = TamanoMaximoMensaje(); },
        [&] { ComprobarBase(imp); },
        // 9
        [&] { if (elementos) ImportarMensajes(imp, *elementos, conocidas, recordadas); },
        // 10
        [&] { vista.SetValorBarra(vista.MaximoBarra()); },
    });
    if (imp.falloComun) DecirFalloComun(imp);
    diferidas.Enviar();
    fd = imp.fd;
    fh = imp.fh;
    // Cancelling is the operator's choice, not an import left undone.
    if (imp.abandonada || (!completa && !imp.cancelada)) ++Resultado().abandonadas;
}

}  // namespace reception
