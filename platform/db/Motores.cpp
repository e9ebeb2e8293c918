/*
 * Turns a connection profile into an open connection by choosing the engine in a fixed order: a
 * non-empty connection text wins, then a non-empty server, and only when both are empty the
 * embedded SQLite file in the data folder. A server is first matched against unixODBC's data
 * source names and only then taken as a SQL Server host; that host connection also carries a hint
 * text naming the configured sources. Embedded files are found by name without regard to case and
 * take their schema from resources. A process-wide callback, set through EstablecerAvisoBaseNueva,
 * hears of each file that opening creates.
 */
#include "platform/db/Motores.h"

#include "platform/db/CadenasOdbc.h"
#include "platform/db/ConexionOdbc.h"
#include "platform/db/ConexionSqlite.h"
#include "platform/db/Odbc.h"
#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/ErrorSistema.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace platform::db {

namespace {
// A function-local static, so the callback exists before its first use whatever the order of
// static initialisation; it stays empty until EstablecerAvisoBaseNueva sets it, and while empty
// AbrirConexion tells no one.
std::function<void(const QString&)>& AvisoBaseNueva() {
    static std::function<void(const QString&)> aviso;
    return aviso;
}

QString EsquemaDe(const QString& base) {
    // The statistics database matches without regard to case, so "cv_estadisticas" also gets its
    // own schema; every other name gets the business schema, and a resource that cannot be opened
    // gives an empty text instead of an error.
    const bool estadisticas = base.compare(BaseEstadisticas(), Qt::CaseInsensitive) == 0;
    QFile f(estadisticas ? QStringLiteral(":/schema/estadisticas.sql")
                         : QStringLiteral(":/schema/negocio.sql"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool NombreValido(const QString& base) {
    // The name becomes a file name in the data folder: with no "/" or "\" and no leading ".", it
    // cannot reach outside that folder; 120 characters is the cap.
    if (base.isEmpty() || base.size() > 120 || base.startsWith(QLatin1Char('.'))) return false;
    for (QChar c : base)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
              c == QLatin1Char('.') || c == QLatin1Char(' ')))
            return false;
    return true;
}
}  // namespace

QString CarpetaDatos() {
    // A non-empty RECEPCION_DATOS replaces the default folder entirely.
    const QString fijada = qEnvironmentVariable("RECEPCION_DATOS");
    if (!fijada.isEmpty()) return fijada;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recepcion-email");
}

QString ArchivoBaseEmbebida(const QString& base) {
    const QDir carpeta(CarpetaDatos());
    // Database names are not case-sensitive: reuse a file that differs only in case.
    const QString buscado = base + QStringLiteral(".db");
    // For example, base "Clientes" reuses an existing "clientes.db"; when nothing matches, or the
    // folder does not exist yet, the path is built from the name as given.
    for (const QString& existente : carpeta.entryList({QStringLiteral("*.db")}, QDir::Files))
        if (existente.compare(buscado, Qt::CaseInsensitive) == 0) return carpeta.filePath(existente);
    return carpeta.filePath(buscado);
}

bool EsFuenteDeDatos(const QString& nombre) {
    if (nombre.trimmed().isEmpty()) return false;
    // The list is asked of unixODBC on every call; names are trimmed and compared without regard
    // to case.
    for (const QString& f : odbc::FuentesDeDatos())
        if (f.compare(nombre.trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

namespace {
// A server value that names no data source was taken as a SQL Server host;
// when none answers either, a mistyped data source name is the likely cause.
QString NiFuenteNiServidor() {
    QStringList fuentes = odbc::FuentesDeDatos();
    // At most ten names and then "…", so the message stays short.
    if (fuentes.size() > 10) fuentes = fuentes.mid(0, 10) << QStringLiteral("…");
    return QStringLiteral(
               "no es un origen de datos ODBC configurado (%1) ni un SQL Server alcanzable con "
               "ese nombre")
        .arg(fuentes.isEmpty()
                 ? QStringLiteral("no hay ninguno")
                 : QStringLiteral("los configurados son: ") + fuentes.join(QStringLiteral(", ")));
}

// Oracle: the profile's "Data Source" (or the server) as an ODBC data source.
std::unique_ptr<Conexion> AbrirOracle(const ParametrosConexion& p) {
    const QString fuente = ValorDeClave(p.textoConexion, QStringLiteral("Data Source"));
    const QString usuario = ValorDeClave(p.textoConexion, QStringLiteral("User Id"));
    const QString password = ValorDeClave(p.textoConexion, QStringLiteral("Password"));
    // The text's Data Source is tried before the server; an empty value fails EsFuenteDeDatos and
    // is skipped, and the profile's user and password fill in only what the text leaves out.
    for (const QString& nombre : {fuente, p.servidor.trimmed()}) {
        if (EsFuenteDeDatos(nombre))
            return std::make_unique<ConexionOdbc>(
                CadenaFuente(nombre, QString(), usuario.isEmpty() ? p.usuario : usuario,
                             password.isEmpty() ? p.password : password),
                nombre, p.tiempoEspera);
    }
    runtime::Lanzar(runtime::Err::ErrorNoEspecificado,
                    QStringLiteral("No se pudo abrir la base de datos Oracle %1: no hay instalado ningún "
                                   "controlador ODBC de Oracle ni un origen de datos ODBC con ese nombre.")
                        .arg(fuente.isEmpty() ? p.servidor : fuente));
}
}  // namespace

std::unique_ptr<Conexion> AbrirConexion(const ParametrosConexion& p) {
    const QString texto = p.textoConexion.trimmed();
    if (!texto.isEmpty()) {
        // The display name is the profile's server or, without one, the string's first field:
        // "Driver=X" from "Driver=X;Server=Y".
        if (EsCadenaOdbc(texto)) return std::make_unique<ConexionOdbc>(texto, p.servidor.isEmpty() ? texto.section(QLatin1Char(';'), 0, 0) : p.servidor, p.tiempoEspera);
        // Any other text containing "oracle" anywhere, in any case, is read as an Oracle provider
        // text.
        if (texto.contains(QStringLiteral("oracle"), Qt::CaseInsensitive)) return AbrirOracle(p);
        runtime::Lanzar(runtime::Err::ErrorNoEspecificado,
                        QStringLiteral("No se pudo abrir la base de datos %1: el texto de conexión no es "
                                       "una cadena ODBC (\"Driver=…;\" o \"DSN=…;\").").arg(p.base));
    }
    const QString servidor = p.servidor.trimmed();
    if (!servidor.isEmpty()) {
        if (EsFuenteDeDatos(servidor))
            return std::make_unique<ConexionOdbc>(CadenaFuente(servidor, p.base, p.usuario, p.password),
                                                  servidor, p.tiempoEspera);
        return std::make_unique<ConexionOdbc>(
            CadenaSqlServer(servidor, p.base, p.usuario, p.password), servidor, p.tiempoEspera,
            NiFuenteNiServidor());
    }
    // Checked before the folder is created, so an invalid name leaves nothing on disk.
    if (!NombreValido(p.base)) {
        runtime::Lanzar(runtime::Err::ErrorNoEspecificado,
                        QStringLiteral("No se pudo abrir la base de datos \"%1\": el nombre no es "
                                       "válido para la base de datos integrada.").arg(p.base));
    }
    const QString carpeta = CarpetaDatos();
    if (!runtime::CrearCarpetaPrivada(carpeta)) {
        runtime::Lanzar(runtime::Err::ErrorNoEspecificado,
                        QStringLiteral("No se pudo abrir la base de datos %1: no se puede crear la "
                                       "carpeta de datos %2.").arg(p.base, carpeta));
    }
    auto conexion = std::make_unique<ConexionSqlite>(ArchivoBaseEmbebida(p.base), p.base, EsquemaDe,
                                                     p.tiempoEspera);
    // Only a file this call created is announced, and only when a callback is set.
    if (conexion->Creada() && AvisoBaseNueva()) AvisoBaseNueva()(conexion->Archivo());
    return conexion;
}

void EstablecerAvisoBaseNueva(std::function<void(const QString& archivo)> aviso) {
    AvisoBaseNueva() = std::move(aviso);
}

}  // namespace platform::db
