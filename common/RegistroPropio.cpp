/*
 * Chooses where the log and traces are written and appends lines to the log. When the usual folder
 * or file is not the user's alone, it falls back to a private folder. RutaLog starts from
 * CarpetaTemporal and turns to CarpetaRegistroPropia when that file is refused. AgregarLineaLog
 * resolves the path again on each call. Function-local statics hold process-wide state: the
 * warnings already said, and the substitute folder chosen for each refused folder.
 */
#include "common/RegistroPropio.h"

#include "common/ReportarError.h"
#include "platform/runtime/Archivos.h"
#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/Entorno.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <cstdlib>

namespace common {

using namespace platform;
namespace Archivos = runtime::Archivos;

void DecirUnaVezEnErrores(const QString& clave, const QString& texto) {
    // Keys said so far in this process; nothing removes them.
    static QSet<QString> dichos;
    if (dichos.contains(clave)) return;
    dichos.insert(clave);
    QTextStream(stderr) << QStringLiteral("recepcion-email: ") << texto << Qt::endl;
}

QString CarpetaRegistroPropia() {
    QString base = runtime::Entorno(QStringLiteral("XDG_STATE_HOME"));
    // An empty or relative XDG_STATE_HOME is ignored, and ~/.local/state is used.
    if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString carpeta = base + QStringLiteral("/recepcion-email");
    // Created on every call, then judged as found, so a folder that already existed with loose
    // rights is caught by MotivoCarpetaAjena.
    runtime::CrearCarpetaPrivada(carpeta);
    const QString motivo = runtime::MotivoCarpetaAjena(carpeta);
    if (motivo.isEmpty()) return carpeta + QLatin1Char('/');

    // Another user's folder, or one others can write, is never used: a
    // fresh folder of a name no one can guess, kept for the whole process.
    static QHash<QString, QString> sustitutas;
    // Keyed by the refused folder, so each refused folder gets one substitute for the whole
    // process.
    QString& sustituta = sustitutas[carpeta];
    if (sustituta.isEmpty()) {
        QByteArray plantilla = QFile::encodeName(QDir::tempPath() + QStringLiteral("/recepcion-email-XXXXXX"));
        // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700. If it fails,
        // sustituta stays empty, and a later call tries again without saying so a second time.
        if (::mkdtemp(plantilla.data())) sustituta = QFile::decodeName(plantilla) + QLatin1Char('/');
        DecirUnaVezEnErrores(QStringLiteral("carpeta:") + carpeta,
                     QStringLiteral("no se usa la carpeta %1 para el registro y las trazas (%2); se usa %3")
                         .arg(carpeta, motivo,
                              sustituta.isEmpty() ? QStringLiteral("ninguna: no se pudo crear otra") : sustituta));
    }
    // With no folder of its own, the log is refused file by file (never another's).
    return sustituta.isEmpty() ? carpeta + QLatin1Char('/') : sustituta;
}

QString RutaLog() {
    const QString ruta = CarpetaTemporal() + QStringLiteral("CVERR.LOG");
    const QString motivo = runtime::MotivoArchivoAjeno(ruta);
    if (motivo.isEmpty()) return ruta;
    const QString propia = CarpetaRegistroPropia() + QStringLiteral("CVERR.LOG");
    // The fallback is the same path, so it is kept. The open in AgregarLineaLog or ReportarError
    // then fails and says why.
    if (propia == ruta) return ruta;  // nothing better: opening it refuses it
    DecirUnaVezEnErrores(QStringLiteral("log:") + ruta,
                 QStringLiteral("no se escribe en %1 (%2); el registro va a %3").arg(ruta, motivo, propia));
    return propia;
}

bool AgregarLineaLog(const QString& linea) {
    QString ruta;
    try {
        // The file number is taken before the path is resolved. Cierre then returns it on every
        // exit, including a failure to open or write.
        const int numero = Archivos::Libre();
        struct Cierre {
            int n;
            ~Cierre() { Archivos::Cerrar(n); }
        } cierre{numero};
        ruta = RutaLog();
        Archivos::Abrir(numero, ruta, Archivos::Modo::Append);
        Archivos::EscribirLinea(numero, linea);
        return true;
    } catch (const runtime::ErrorSistema& e) {
        DecirUnaVezEnErrores(QStringLiteral("escribir:") + ruta,
                     QStringLiteral("no se puede escribir el registro %1 (%2)")
                         .arg(ruta, e.Descripcion));
        return false;
    }
}

}  // namespace common
