#include "reception/ImportacionMensaje.h"

#include "common/ArchivoTemporal.h"
#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "estado/Estado.h"
#include "estado/FallosImportacion.h"
#include "estado/RespuestasDebidas.h"
#include "platform/db/FallosServidor.h"
#include "platform/runtime/Texto.h"
#include "platform/ui/MsgBox.h"
#include "reception/AdjuntosMensaje.h"
#include "reception/ArreglarHtml.h"
#include "reception/CorreoAutomatico.h"
#include "reception/EjecutarAccion.h"
#include "reception/PeriodoImportacion.h"
#include "reception/ResultadoRecepcion.h"

#include <algorithm>

namespace reception {

using namespace platform::runtime;
namespace mail = platform::mail;

namespace {

QString SinApostrofes(const QString& t) {
    QString r = t;
    return r.remove(QLatin1Char('\''));
}

// Columns that take a cut text: apostrophes removed, 250 characters, trimmed.
QString Columna(const QString& t) { return common::Util().Truncar(SinApostrofes(t), 250).trimmed(); }

// The row of a message. Every value that comes from the mail, the user or
// the account is bound, so no text can change the statement and SQL Server
// stores it as nvarchar; the text is the same for every message, so the
// engine prepares it once. Only the fixed values are written in it.
const QString InsertarMensaje = QStringLiteral(
    " INSERT INTO V_MA_EMAILMOV (STATUS,DE,PARA,ASUNTO,MENSAJE,FECHAHORA,USUARIO,"
    " NombreDe,CC,UIDL,IdConversacion,CuentaEmail,Eliminado,Leido,Tipo,TC,IDCOMPROBANTE,CUENTA)"
    " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0,0,'R','OT',?,?)");

}  // namespace

ImportacionMensaje::ImportacionMensaje(ImportacionCuenta& importacion, const EntradasConocidas& conocidas,
                                       EntradasRecordadas& recordadas, ConsultasAdelantadas& consultas,
                                       LoteFilas& lote)
    : imp_(importacion),
      conocidas_(conocidas),
      recordadas_(recordadas),
      consultas_(consultas),
      lote_(lote),
      fallos_(estado::FallosDeLaCuenta(importacion.cuenta)),
      apartados_(estado::ApartadosDeLaCuenta(importacion.cuenta)) {
    // A message done with, or whose step failed, goes no further in this attempt.
    const auto paso = [this](Paso f) -> Paso {
        return [this, f = std::move(f)] {
            if (!imp_.fallo && !m_.listo) f();
        };
    };
    const auto metodo = [&](void (ImportacionMensaje::*f)()) { return paso([this, f] { (this->*f)(); }); };
    pasos_ = {
        metodo(&ImportacionMensaje::FueraDelPeriodo),  // 9.1
        metodo(&ImportacionMensaje::MostrarAvance),    // 9.2
        metodo(&ImportacionMensaje::YaGuardado),       // 9.3
        metodo(&ImportacionMensaje::Apartado),
        metodo(&ImportacionMensaje::DemasiadoGrande),
        // 9.2's trace line, once the message goes on: a rescan of known mail
        // leaves a few lines in the trace, not one per message.
        paso([] { common::Traza(2, QStringLiteral("2")); }),
        paso([] { common::Traza(2, QStringLiteral("OTRO")); }),  // 9.4
        paso([this] {                                            // 9.5
            if (!imp_.Cancelar()) return;
            imp_.cancelada = true;
            SalirDelProcedimiento();
        }),
        paso([this] { doEvents_(); }),                 // 9.6
        metodo(&ImportacionMensaje::GuardarAdjuntos),  // 9.7
        paso([this] {                                  // 9.8
            m_.formato.clear();
            common::Traza(2, QString::number(elemento_->BodyFormat()));
        }),
        metodo(&ImportacionMensaje::LeerCuerpo),          // 9.9
        metodo(&ImportacionMensaje::BuscarComprobante),   // 9.12
        metodo(&ImportacionMensaje::ArmarSentencia),      // 9.13
        metodo(&ImportacionMensaje::MarcarPorResponder),
        metodo(&ImportacionMensaje::InsertarFila),        // 9.14
        metodo(&ImportacionMensaje::Responder),           // 9.10 and 9.11
        paso([this] { if (m_.insertado) common::Traza(2, QStringLiteral("SALIO")); }),
    };
}

void ImportacionMensaje::Importar(const mail::Elemento& elemento) {
    elemento_ = &elemento;
    m_ = {};
    imp_.fallo.reset();
    EjecutarPasosAnidados(imp_.manejadorMensaje, pasos_);
    Anotar();
    recordadas_.Anotar(elemento, conocidas_);
    // Every next message would meet it too: the import stops here.
    if (imp_.falloComun) SalirDelProcedimiento();
    imp_.fallo.reset();
    // 9.15
    imp_.saltarMensaje = false;
}

void ImportacionMensaje::FueraDelPeriodo() {
    if (EnPeriodo(elemento_->SegundosRecibido(), imp_.fd, imp_.fh)) return;
    ++Resultado().fueraDelPeriodo;
    m_.listo = true;
}

void ImportacionMensaje::MostrarAvance() {
    imp_.vista.SetValorBarra(static_cast<int>(++imp_.contador));
    // Out of sight the subject is not even read: a known message then costs no open.
    // Nor is a message too big to import: its size is all that is asked of it.
    if (imp_.vista.EstadoALaVista() && !Excede())
        imp_.vista.MostrarEstado(elemento_->Subject().trimmed());
    doEvents_();
}

void ImportacionMensaje::YaGuardado() {
    // A known message costs lookups in memory; only one not in the account's
    // set is asked about, as it may be stored under another account, or the
    // set be older than its row. Either form of its identifier will do.
    // One too big to import is not parsed for its conversation.
    if (Conocido(*elemento_, conocidas_, recordadas_) || consultas_.Guardado(*elemento_, !Excede())) {
        ++Resultado().conocidos;
        m_.listo = true;
    }
}

// Set aside after too many failed imports: not tried, no dialog.
void ImportacionMensaje::Apartado() {
    // An earlier version counted them under the file's name.
    const QString archivo = elemento_->EntradaArchivo();
    m_.fallosPrevios = std::max(fallos_.value(Entrada()), fallos_.value(archivo));
    // Once a day a message set aside is tried again on its own, so a cause
    // that has gone away leaves no mail behind for good.
    if (!apartados_.contains(Entrada()) && !apartados_.contains(archivo)) return;
    ++Resultado().apartados;
    m_.listo = true;
}

// Too big to read: passed over unopened, without counting as a failure.
void ImportacionMensaje::DemasiadoGrande() {
    if (!Excede()) return;
    AnotarDemasiadoGrande(imp_.cuenta, Entrada(), elemento_->Ruta(), elemento_->Tamano(),
                          imp_.tamanoMaximo);
    m_.listo = true;
}

void ImportacionMensaje::GuardarAdjuntos() {
    NombresUnicos usados(MaximoBytesNombreAdjunto);
    for (const mail::Adjunto& adjunto : elemento_->Attachments()) {
        if (adjunto.Type() != 1 && adjunto.Type() != 5) continue;
        GuardarAdjunto(adjunto, usados);
        if (imp_.fallo) return;
    }
}

void ImportacionMensaje::GuardarAdjunto(const mail::Adjunto& adjunto, NombresUnicos& usados) {
    auto& util = common::Util();
    EjecutarPasosAnidados(imp_.manejadorAdjunto, {
        [&] {
            imp_.rutaMensaje = util.RutaConBarra(imp_.carpetaAdjuntos) + elemento_->EntryID();
            doEvents_();
        },
        // Normal permissions: a read-only folder would refuse the files here.
        [&] {
            if (imp_.fallo || ExisteRuta(imp_.rutaMensaje)) return;
            CrearCarpeta(imp_.rutaMensaje);
            m_.intento.carpetaCreada = imp_.rutaMensaje;
        },
        [&] {
            if (imp_.fallo) return;
            const QString nombre = usados.Libre(NombreArchivoAdjunto(adjunto.FileName()));
            if (!adjunto.ContentId().isEmpty()) m_.porContentId.insert(ClaveContentId(adjunto.ContentId()), nombre);
            // Listed first: a file cut short by a failure goes too.
            m_.intento.archivos << util.RutaConBarra(imp_.rutaMensaje) + nombre;
            adjunto.SaveAsFile(m_.intento.archivos.last());
        },
        [&] { if (!imp_.fallo) common::Traza(2, QStringLiteral("ADJUNTOS")); },
    });
}

void ImportacionMensaje::LeerCuerpo() {
    switch (elemento_->BodyFormat()) {
    case 0: m_.cuerpo.clear(); m_.formato = QStringLiteral("NO_CONOCIDO"); break;
    case 1: m_.cuerpo = elemento_->Body(); m_.formato = QStringLiteral("TXT"); break;
    case 2:
        m_.cuerpo = ArreglarHtml(elemento_->HTMLBody(), elemento_->EntryID(), imp_.carpetaAdjuntos,
                                m_.porContentId);
        m_.formato = QStringLiteral("HTML");
        break;
    case 3: m_.cuerpo.clear(); m_.formato = QStringLiteral("RTF"); break;
    default: break;
    }
}

void ImportacionMensaje::BuscarComprobante() {
    m_.idComprobante.clear();
    m_.cuentaVinculada.clear();
    const ConsultasAdelantadas::Vinculo vinculo = consultas_.DeLaConversacion(*elemento_);
    m_.idComprobante = vinculo.comprobante;
    m_.cuentaVinculada = vinculo.cuenta;
}

void ImportacionMensaje::ArmarSentencia() {
    QString mensaje = m_.cuerpo;
    mensaje.replace(QLatin1Char('\''), QLatin1Char('"'));
    const mail::Elemento& e = *elemento_;
    // In the statement's order; each text changed as the row has always had it.
    const QList<QString> textos = {
        m_.formato,
        SinApostrofes(e.SenderEmailAddress()).trimmed(),
        Columna(e.To()),
        Columna(e.Subject()),
        mensaje,
        FechaIso(e.ReceivedTime()),
        common::Contexto().UsuarioLogeado,
        Columna(e.SenderName()),
        Columna(e.CC()),
        e.EntryID(),
        e.ConversationID(),
        imp_.cuenta.trimmed(),
        m_.idComprobante,
        m_.cuentaVinculada,
    };
    // Copies of their own: the message's texts are freed on the reading-ahead
    // thread, and a text shared into a QVariant would be released there and
    // here through Qt's own code, where the thread checker cannot follow it.
    m_.valores.clear();
    m_.valores.reserve(textos.size());
    for (const QString& t : textos) m_.valores.append(QString(t.constData(), t.size()));
}

// Marked before its row, so a stop after the row still gets the reply out.
void ImportacionMensaje::MarcarPorResponder() {
    if (imp_.saltarMensaje) return;
    // Read in what the customer wrote: the text part, else the HTML as text.
    // The stored body stays as it is.
    m_.comando = TextoDelComando(elemento_->Body());
    // Only a message that may be answered: a mark costs a write to the state file.
    if (!PideRespuesta(m_.comando) || EsCorreoAutomatico(*elemento_)) return;
    // Decided here, where the message's headers are at hand: a mark left
    // by a stop is answered without them.
    const mail::Elemento& e = *elemento_;
    m_.sinRespuesta = PorQueNoSeResponde(
        Remitente([&e] { return e.Cabeceras(QStringLiteral("Authentication-Results")); }));
    if (!m_.sinRespuesta.isEmpty()) return;
    m_.porResponder = {Entrada(), elemento_->SenderEmailAddress().trimmed(), m_.comando};
    if (estado::AnotarPorResponder(imp_.cuenta, m_.porResponder)) return;
    // No reply goes without its row in the state file. Noted apart, on the
    // disk before the row, the reply waits for a run that can write it.
    EstadoInutilizable(estado::UltimoFallo());
    if (estado::AnotarRespuestaDebida(imp_.cuenta, m_.porResponder)) {
        m_.porResponder = {};
        m_.debida = true;
        common::AnotarAviso(
            QStringLiteral("Cuenta %1: el mensaje %2 pide una respuesta automática; se guarda y la "
                           "respuesta queda anotada en %3 hasta que se pueda escribir %4")
                .arg(imp_.cuenta, Entrada(), estado::ArchivoRespuestasDebidas(),
                     estado::ArchivoEstado()),
            QStringLiteral("LeerOutlook"));
        return;
    }
    // Stored now, it would never be answered. It stays in the inbox for an
    // import that can remember it, as a message never met.
    common::AnotarAviso(QStringLiteral("Cuenta %1: el mensaje %2 pide una respuesta automática y no se "
                                       "guarda hasta que se pueda escribir %3")
                            .arg(imp_.cuenta, Entrada(), estado::ArchivoEstado()),
                        QStringLiteral("LeerOutlook"));
    m_.porResponder = {};
    m_.intento.Deshacer();
    ++Resultado().pasados;
    m_.listo = true;
}

void ImportacionMensaje::InsertarFila() {
    if (imp_.saltarMensaje) return;
    doEvents_();
    auto& datos = common::Datos();
    m_.insertando = true;
    const bool loteEntero = lote_.Insertar(InsertarMensaje, m_.valores);
    const auto& errores = datos.Conexion().Errors();
    // Another importer stored it between our test and our insert: not a failure.
    if (errores.Count() > 0 && errores.Item(0).NativeError == platform::db::Nativo::ClaveDuplicada &&
        datos.ExisteRegistro(QStringLiteral("V_MA_EMAILMOV"), Entrada(), QStringLiteral("UIDL"))) {
        ++Resultado().conocidos;
        return;
    }
    // A lost link, a lock, a read-only database, a missing right or column,
    // a batch that could not be completed: not the message's doing, and
    // every next message would meet it.
    if (errores.Count() > 0 &&
        (datos.ConexionPerdida() || platform::db::FalloDelServidor(errores.Item(0)) || !loteEntero)) {
        imp_.falloComun = imp_.fallo = ErrorSistema{
            errores.Item(0).Number, errores.Item(0).Description, QStringLiteral("LeerOutlook")};
        return;
    }
    if (errores.Count() > 0) {
        const platform::db::ErrorBaseDatos error = errores.Item(0);
        // Whatever the failure did to the transaction, the rows before it
        // are committed, or known not to be, before anyone is told.
        ConfirmarLote(true);
        if (imp_.falloComun) return;
        common::Traza(2, imp_.rutaMensaje);
        platform::ui::MsgBox(error.Description, platform::ui::Estilo::OKOnly);
        imp_.fallo = ErrorSistema{error.Number, error.Description, QStringLiteral("LeerOutlook")};
        return;
    }
    m_.insertado = true;
    consultas_.AnotarGuardado(*elemento_);
    if (m_.fallosPrevios > 0) {
        estado::OlvidarFallos(imp_.cuenta, Entrada());
        estado::OlvidarFallos(imp_.cuenta, elemento_->EntradaArchivo());
    }
    ConfirmarLote(false);
}

void ImportacionMensaje::ConfirmarLote(bool ahora) {
    if (ahora ? lote_.Confirmar() : lote_.ConfirmarSiToca()) return;
    const auto& errores = common::Datos().Conexion().Errors();
    imp_.falloComun = imp_.fallo =
        errores.Count() > 0
            ? ErrorSistema{errores.Item(0).Number, errores.Item(0).Description, QStringLiteral("LeerOutlook")}
            : ErrorSistema{Err::ErrorBaseDatos, QString(), QStringLiteral("LeerOutlook")};
}

// Once the row is stored: a message that fails to insert is met again at
// every import and must not be answered again.
void ImportacionMensaje::Responder() {
    if (!m_.insertado || EsCorreoAutomatico(*elemento_)) return;
    // Its reply waits for a run that can write the state file.
    if (m_.debida) {
        ++Resultado().respuestasNoEnviadas;
        return;
    }
    // What is said or queued for a command stands on its row: a stop must
    // not undo the row after the reply went.
    if (!m_.comando.isEmpty()) {
        ConfirmarLote(true);
        if (imp_.falloComun) return;
    }
    if (!m_.sinRespuesta.isEmpty()) {
        AnotarSinRespuesta(Remitente(), m_.sinRespuesta);
        return;
    }
    EjecutarAccion(imp_.vista, elemento_->SenderEmailAddress().trimmed(), m_.comando,
                   estado::OrigenRespuesta{imp_.cuenta, Entrada()});
}

RemitenteComando ImportacionMensaje::Remitente(std::function<QStringList()> autenticacion) const {
    return {elemento_->SenderEmailAddress().trimmed(), imp_.cuenta, std::move(autenticacion)};
}

// The entry is asked for only here: a message outside the period is never opened for it.
void ImportacionMensaje::Anotar() {
    if (imp_.falloComun) {
        // Not the message's failure: nothing is counted against it. Its reply
        // mark is let go, so the next import answers it if its row was
        // stored; its files stay when the insert's outcome is not known.
        if (!m_.porResponder.comando.isEmpty())
            estado::SoltarPorResponder(imp_.cuenta, m_.porResponder.entrada);
        if (!m_.insertando) m_.intento.Deshacer();
        return;
    }
    if (!m_.porResponder.comando.isEmpty()) estado::OlvidarPorResponder(imp_.cuenta, m_.porResponder.entrada);
    // Another program stored it first, and answers it; or it failed, and is met again.
    if (m_.debida && !m_.insertado) estado::RetirarRespuestaDebida(imp_.cuenta, Entrada());
    if (imp_.saltarMensaje) AnotarNoEsCorreo(imp_.cuenta, Entrada(), elemento_->Ruta());
    if (imp_.fallo && m_.insertado)
        AnotarFalloTrasGuardar(imp_.cuenta, Entrada(), *imp_.fallo);
    else if (imp_.fallo)
        PasarPorAlto(imp_.cuenta, Entrada(), *imp_.fallo, m_.intento);
}

}  // namespace reception
