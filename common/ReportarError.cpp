/*
 * Provides the operator error dialog with its log line, one-line notices sent to stderr and the
 * log, the AUX_ERR row, and a date formatter for day/month/year patterns. ReportarError opens the
 * log before it shows anything, so a log that cannot be opened raises to the caller and no dialog
 * appears. AnotarAviso and AvisarUnaVez write through AgregarLineaLog. AvisosDados is the
 * process-wide set of texts already said, which OlvidarAvisosDados empties. GrabaError writes its
 * row as a list of separate steps run under IgnorarErrores.
 */
#include "common/ReportarError.h"

#include "common/Contexto.h"
#include "common/FechaServidor.h"
#include "common/RegistroPropio.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Archivos.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/Pasos.h"
#include "platform/ui/MsgBox.h"

#include <QSet>
#include <QTextStream>

#include <limits>

namespace common {

using namespace platform;
namespace Archivos = runtime::Archivos;

namespace {

// Answer codes not listed give empty text, so the log line then ends with "Respondió : ".
QString TextoRespuesta(int respuesta) {
    switch (respuesta) {
    case ui::Respuesta::Abort: return QStringLiteral("Abortar");
    case ui::Respuesta::Retry: return QStringLiteral("Reintentar");
    case ui::Respuesta::Ignore: return QStringLiteral("Ignorar");
    case ui::Respuesta::Cancel: return QStringLiteral("Cancelar");
    case ui::Respuesta::Yes: return QStringLiteral("Sí");
    case ui::Respuesta::No: return QStringLiteral("No");
    default: return QString();
    }
}

// The log's file number is given back however the call ends, so a failed
// report does not leave the log open for the next one (which would meet 55).
struct NumeroAbierto {
    int numero;
    ~NumeroAbierto() { Archivos::Cerrar(numero); }
};

}  // namespace

// TMP is read only when TEMP is set. With TEMP unset, even a set TMP leads to
// CarpetaRegistroPropia.
QString CarpetaTemporal() {
    QString carpeta;
    if (!runtime::Entorno(QStringLiteral("TEMP")).isEmpty())
        carpeta = runtime::Entorno(QStringLiteral("TMP"));
    carpeta = carpeta.trimmed();
    // Not the shared temp folder: a fixed name there is anyone's to take.
    if (carpeta.isEmpty()) return CarpetaRegistroPropia();
    carpeta = Util().RutaConBarra(carpeta);
    if (!carpeta.endsWith(QLatin1Char('/'))) carpeta += QLatin1Char('/');
    return carpeta;
}

std::int16_t ReportarError(const runtime::ErrorSistema& error, int estilo, const QString& rutina) {
    // Taken before Abrir, so the destructor returns the number even when Abrir raises or the early
    // return for error 0 is taken.
    const NumeroAbierto log{Archivos::Libre()};
    const QString ruta = RutaLog();
    try {
        Archivos::Abrir(log.numero, ruta, Archivos::Modo::Append);
    } catch (const runtime::ErrorSistema& e) {
        // The caller meets the failure; whoever reads stderr learns why.
        DecirUnaVezEnErrores(QStringLiteral("escribir:") + ruta,
                     QStringLiteral("no se puede escribir el registro %1 (%2)").arg(ruta, e.Descripcion));
        throw;
    }

    // Example: Numero 5 and Descripcion " x " with rutina "Cargar" give "Ha ocurrido el Siguiente
    // Error (5) x" and a title of Fuente + " - Cargar Aviso al operador!!! ".
    const QString mensaje = QStringLiteral("Ha ocurrido el Siguiente Error (") +
                            QString::number(error.Numero) + QStringLiteral(") ") +
                            error.Descripcion.trimmed();
    const QString pieza = rutina.isEmpty() ? QString() : QStringLiteral(" - ") + rutina;
    const QString titulo = error.Fuente + pieza + QStringLiteral(" Aviso al operador!!! ");

    // Error 0 returns after the log was opened but before anything is written to it.
    if (error.Numero == 0) return 0;

    // The dialog blocks, so the time logged is when the operator answered, not when the error
    // arose.
    const int respuesta = ui::MsgBox(mensaje, estilo, titulo);
    // One reading of the clock for both pieces, so they cannot straddle midnight.
    const QDateTime ahora = Ahora();
    Archivos::EscribirLinea(log.numero,
                            ahora.toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') +
                                ahora.toString(QStringLiteral("HH:mm:ss")) +
                                QStringLiteral(" Rutina: ") + pieza.trimmed() +
                                QStringLiteral(" Mensaje ") + mensaje.trimmed() +
                                QStringLiteral(" Respondió : ") + TextoRespuesta(respuesta));
    return static_cast<std::int16_t>(respuesta);
}

QString LineaAviso(const QDateTime& momento, const QString& texto, const QString& rutina) {
    // One line whatever the text holds (a program's output, a mail's header):
    // a reader of the log takes each CR LF as the end of an entry.
    QString plano = texto;
    // Tab and the other control characters become blanks one for one, so the text keeps its length
    // before the final trim.
    for (QChar& c : plano)
        if (c == u'\r' || c == u'\n' || c.category() == QChar::Other_Control) c = u' ';
    return momento.toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') +
           momento.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" Aviso: ") +
           (rutina.isEmpty() ? QStringLiteral("-") : rutina) + QStringLiteral(" Mensaje ") + plano.trimmed();
}

void AnotarAviso(const QString& texto, const QString& rutina) {
    QTextStream(stderr) << QStringLiteral("[aviso] ") << texto << Qt::endl;
    AgregarLineaLog(LineaAviso(Ahora(), texto, rutina));
}

void GrabaError(const QString& sql, QString& proceso, long numero, const QString& descripcion) {
    db::Recordset rs;
    // The column is a 32-bit integer: a wider number is refused, not cut.
    const auto numeroError = [numero]() -> db::Valor {
        if (numero < std::numeric_limits<std::int32_t>::min() ||
            numero > std::numeric_limits<std::int32_t>::max())
            runtime::Lanzar(runtime::Err::Desbordamiento);
        return static_cast<std::int32_t>(numero);
    };
    runtime::EjecutarPasos(runtime::IgnorarErrores(), {
        [&] { if (proceso.compare(QString(), Qt::CaseInsensitive) == 0) proceso = runtime::NombreEjecutable(); },
        [&] { Datos().AbrirRecordset(QStringLiteral("select  top 1 * from AUX_ERR  with(nolock) "), rs,
                                     nullptr, db::Cursores::Dynamic, db::Bloqueos::Optimistic); },
        [&] { rs.AddNew(); },
        [&] { rs.Fields(QStringLiteral("Proceso")) = runtime::NombreEjecutable(); },
        [&] { rs.Fields(QStringLiteral("Fecha")) = FormatearFecha(Ahora(), FormatoFechaHora()); },
        [&] { rs.Fields(QStringLiteral("Error")) = numeroError(); },
        [&] { rs.Fields(QStringLiteral("Descripcion")) = Util().Truncar(descripcion, 250); },
        [&] { rs.Fields(QStringLiteral("SQL")) = sql; },
        [&] { rs.Fields(QStringLiteral("PC")) = Equipo().NombrePC(); },
        [&] { rs.Fields(QStringLiteral("Usuario")) = Datos().Usuario(); },
        [&] { rs.Update(); },
        [&] { Datos().CerrarRecordset(rs); },
    });
}

// "mm" appears as both month and minutes; FormatearFecha tells them apart by the letters around
// it.
QString FormatoFechaHora() { return QStringLiteral("dd/mm/yy hh:mm"); }
QString FormatoFecha() { return QStringLiteral("dd/mm/yy"); }
QString FormatoHora() { return QStringLiteral("hh:mm"); }

QString FormatearFecha(const QDateTime& momento, const QString& patron) {
    // Runs of the same letter are the fields; anything else is copied.
    struct Pieza {
        QChar letra;
        qsizetype largo;
    };
    QList<Pieza> piezas;
    // Example: "dd/mm/yy hh:mm" splits into d2 /1 m2 /1 y2 ' '1 h2 :1 m2. A character that is not
    // a field letter is always its own piece of length 1.
    for (qsizetype i = 0; i < patron.size();) {
        const QChar c = patron.at(i).toLower();
        qsizetype j = i + 1;
        if (QStringLiteral("dmyhns").contains(c))
            while (j < patron.size() && patron.at(j).toLower() == c) ++j;
        piezas.append({QStringLiteral("dmyhns").contains(c) ? c : patron.at(i), j - i});
        i = j;
    }
    const auto dosCifras = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString texto;
    QChar anterior;  // the last field letter seen
    for (qsizetype k = 0; k < piezas.size(); ++k) {
        const Pieza& p = piezas.at(k);
        // A length of two or more pads to two digits. For 'y', only four or more letters give the
        // full year, so "yyy" gives two digits.
        const bool dosLetras = p.largo >= 2;
        switch (p.letra.unicode()) {
        case 'd': texto += dosLetras ? dosCifras(momento.date().day()) : QString::number(momento.date().day()); break;
        case 'y':
            texto += p.largo >= 4 ? QString::number(momento.date().year())
                                  : dosCifras(momento.date().year() % 100);
            break;
        case 'h': texto += dosLetras ? dosCifras(momento.time().hour()) : QString::number(momento.time().hour()); break;
        case 'n': texto += dosLetras ? dosCifras(momento.time().minute()) : QString::number(momento.time().minute()); break;
        case 's': texto += dosLetras ? dosCifras(momento.time().second()) : QString::number(momento.time().second()); break;
        case 'm': {
            QChar siguiente;
            for (qsizetype n = k + 1; n < piezas.size() && siguiente.isNull(); ++n)
                if (QStringLiteral("dmyhns").contains(piezas.at(n).letra)) siguiente = piezas.at(n).letra;
            // In "dd/mm/yy hh:mm", the first "mm" has anterior 'd' and next field 'y', so it is
            // the month. The second has anterior 'h', so it is the minute. In "nn:mm:ss", the next
            // field 's' makes it the minute.
            const bool minuto = anterior == QLatin1Char('h') || siguiente == QLatin1Char('s');
            const int valor = minuto ? momento.time().minute() : momento.date().month();
            texto += dosLetras ? dosCifras(valor) : QString::number(valor);
            break;
        }
        default: texto += QString(p.largo, p.letra);
        }
        // Separators leave anterior unchanged, so "hh:mm" still sees 'h' across the colon.
        if (QStringLiteral("dmyhns").contains(p.letra)) anterior = p.letra;
    }
    return texto;
}

namespace {
QSet<QString>& AvisosDados() {
    static QSet<QString> dados;
    return dados;
}
}  // namespace

void AvisarUnaVez(const QString& texto, const QString& rutina) {
    // Keyed on the text alone, so the same text under another rutina is not written again.
    if (AvisosDados().contains(texto)) return;
    AvisosDados().insert(texto);
    AnotarAviso(texto, rutina);
}

void OlvidarAvisosDados() { AvisosDados().clear(); }

}  // namespace common
