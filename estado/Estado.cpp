#include "estado/Estado.h"

#include "common/ReportarError.h"
#include "platform/db/ConexionSqlite.h"
#include "platform/db/Motores.h"
#include "platform/runtime/ErrorSistema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace estado {

using platform::db::ConexionSqlite;
using platform::runtime::ErrorSistema;

namespace {

// The tables as files written by every version have them: a file made
// before a table was added gets it here.
constexpr char Esquema[] =
    "CREATE TABLE IF NOT EXISTS fallos_importacion ("
    " cuenta TEXT NOT NULL, entrada TEXT NOT NULL, intentos INTEGER NOT NULL, ultimo INTEGER,"
    " PRIMARY KEY (cuenta, entrada));"
    "CREATE TABLE IF NOT EXISTS no_es_correo ("
    " cuenta TEXT NOT NULL, entrada TEXT NOT NULL, PRIMARY KEY (cuenta, entrada));"
    "CREATE TABLE IF NOT EXISTS demasiado_grande ("
    " cuenta TEXT NOT NULL, entrada TEXT NOT NULL, PRIMARY KEY (cuenta, entrada));"
    "CREATE TABLE IF NOT EXISTS bandeja_salida ("
    " id INTEGER PRIMARY KEY, destinatario TEXT NOT NULL, asunto TEXT NOT NULL,"
    " cuerpo TEXT NOT NULL, creada INTEGER NOT NULL, intentos INTEGER NOT NULL DEFAULT 0,"
    " proximo INTEGER NOT NULL, estado TEXT NOT NULL DEFAULT 'pendiente', proceso INTEGER,"
    " ultimo_error TEXT, perfil TEXT);"
    "CREATE TABLE IF NOT EXISTS respuestas_enviadas ("
    " direccion TEXT NOT NULL, momento INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS respuestas_por_direccion"
    " ON respuestas_enviadas (direccion, momento);"
    "CREATE TABLE IF NOT EXISTS por_responder ("
    " cuenta TEXT NOT NULL, entrada TEXT NOT NULL, remitente TEXT NOT NULL, comando TEXT NOT NULL,"
    " proceso INTEGER, PRIMARY KEY (cuenta, entrada));"
    "CREATE TABLE IF NOT EXISTS respondidos ("
    " cuenta TEXT NOT NULL, entrada TEXT NOT NULL, momento INTEGER NOT NULL,"
    " PRIMARY KEY (cuenta, entrada));"
    "CREATE TABLE IF NOT EXISTS identidades ("
    " cuenta TEXT NOT NULL, archivo TEXT NOT NULL, entrada TEXT NOT NULL,"
    " anterior INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (cuenta, archivo))";

// Seconds another program's lock is waited for.
constexpr long EsperaBloqueo = 10;

// The last failure, for the one line that says the file cannot be used.
QString& UltimoFalloActual() {
    thread_local QString ultimo;
    return ultimo;
}

ErrorSistema Fallo(const char* que, const QString& motivo) {
    UltimoFalloActual() = motivo;
    return ErrorSistema{platform::runtime::Err::ErrorAccesoRuta,
                        QStringLiteral("No se pudo %1 el estado del programa en %2: %3")
                            .arg(QString::fromLatin1(que), ArchivoEstado(), motivo),
                        QStringLiteral("EstadoPrograma")};
}

void Comprobar(ConexionSqlite& b, const char* que) {
    if (!b.Errors().Vacia()) throw Fallo(que, b.Errors().Item(0).Description);
}

// The owner too: a file given to another user is opened again, and refused.
struct Identidad {
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    uid_t dueno = 0;
    bool operator==(const Identidad&) const = default;
};

std::optional<Identidad> IdentidadDe(const QString& archivo) {
    struct stat s {};
    if (::stat(QFile::encodeName(archivo).constData(), &s) != 0) return std::nullopt;
    return Identidad{s.st_dev, s.st_ino, s.st_uid};
}

// The connection of this thread (in practice the main thread: the others
// hand their work back to it), and what it was opened on.
struct Abierta {
    std::unique_ptr<ConexionSqlite> base;
    QString archivo;
    std::optional<Identidad> identidad;
    pid_t proceso = 0;
    bool enTransaccion = false;
};

Abierta& Actual() {
    thread_local Abierta abierta;
    return abierta;
}

// Columns added after their table: a file made before gets them here.
struct ColumnaNueva {
    const char* tabla;
    const char* columna;
    const char* declaracion;
};
constexpr ColumnaNueva ColumnasNuevas[] = {
    {"bandeja_salida", "perfil", "TEXT"},
    {"fallos_importacion", "ultimo", "INTEGER"},
};

bool TieneColumna(ConexionSqlite& b, const ColumnaNueva& c) {
    const auto cursor =
        b.AbrirCursor(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2"),
                      {QString::fromLatin1(c.tabla), QString::fromLatin1(c.columna)}, false);
    QList<Valor> fila;
    return cursor->Siguiente(fila) && fila.value(0).toLongLong() > 0;
}

void AgregarColumnasNuevas(ConexionSqlite& b) {
    for (const ColumnaNueva& c : ColumnasNuevas) {
        if (TieneColumna(b, c)) continue;
        b.Ejecutar(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(QString::fromLatin1(c.tabla), QString::fromLatin1(c.columna),
                            QString::fromLatin1(c.declaracion)));
        // Another program may have added it a moment before: only its absence is a failure.
        if (!b.Errors().Vacia() && !TieneColumna(b, c)) Comprobar(b, "preparar");
        b.Errors().Clear();
    }
}

// What every database file starts with.
constexpr char Cabecera[] = "SQLite format 3";

// A file that is not a database (its start overwritten, a crash of the disk)
// is moved aside, never read nor removed: a new one is made in its place.
void ApartarSiDanado(const QString& archivo) {
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) return;
    const auto antes = IdentidadDe(archivo);
    const QByteArray inicio = f.read(sizeof Cabecera);
    f.close();
    if (inicio.isEmpty() || inicio == QByteArray(Cabecera, sizeof Cabecera)) return;
    const QString apartado = QStringLiteral("%1.dañado-%2")
                                 .arg(archivo, QDateTime::currentDateTime().toString(
                                                   QStringLiteral("yyyyMMdd-HHmmss")));
    // Another program may have done it a moment before: only the file read is moved.
    if (!antes || IdentidadDe(archivo) != antes) return;
    if (::rename(QFile::encodeName(archivo).constData(), QFile::encodeName(apartado).constData()) != 0)
        return;
    // Its log would be taken for the new file's.
    for (const char* resto : {"-wal", "-shm"})
        ::rename(QFile::encodeName(archivo + QLatin1String(resto)).constData(),
                 QFile::encodeName(apartado + QLatin1String(resto)).constData());
    common::AnotarAviso(
        QStringLiteral("El estado del programa en %1 no era una base de datos: se apartó como %2 y "
                       "se creó uno nuevo (los límites de respuestas por hora empiezan de cero)")
            .arg(archivo, apartado),
        QStringLiteral("EstadoPrograma"));
}

// Another user's file is not written: its rows would decide this user's
// replies, and the files the engine makes beside it would be left to them.
void ExigirPropio(const QString& archivo) {
    struct stat s {};
    if (::lstat(QFile::encodeName(archivo).constData(), &s) != 0) return;
    if (S_ISLNK(s.st_mode)) throw Fallo("abrir", QStringLiteral("es un enlace"));
    if (s.st_uid != ::geteuid())
        throw Fallo("abrir", QStringLiteral("pertenece a otro usuario (uid %1)").arg(s.st_uid));
}

std::unique_ptr<ConexionSqlite> Abrir(const QString& archivo) {
    QDir().mkpath(platform::db::CarpetaDatos());
    ExigirPropio(archivo);
    ApartarSiDanado(archivo);
    std::unique_ptr<ConexionSqlite> b;
    try {
        b = std::make_unique<ConexionSqlite>(archivo, QStringLiteral("estado"), nullptr,
                                             EsperaBloqueo);
    } catch (const ErrorSistema& e) {
        // The engine names the file itself; only its reason is kept.
        const QString tras = QStringLiteral("(%1): ").arg(archivo);
        const qsizetype p = e.Descripcion.indexOf(tras);
        throw Fallo("abrir", p < 0 ? e.Descripcion : e.Descripcion.mid(p + tras.size()));
    }
    b->Ejecutar(QString::fromLatin1(Esquema));
    Comprobar(*b, "preparar");
    AgregarColumnasNuevas(*b);
    // A reply is in the outbox before it is sent: its row must be on the
    // disk when the commit returns, not only in the engine's log.
    b->Ejecutar(QStringLiteral("PRAGMA synchronous=FULL"));
    return b;
}

ConexionSqlite& Base() {
    Abierta& a = Actual();
    if (a.enTransaccion) return *a.base;
    // A child made by fork must neither use nor close its parent's connection.
    if (a.base && a.proceso != ::getpid()) static_cast<void>(a.base.release());
    const QString archivo = ArchivoEstado();
    // Opened again only when the data folder changed (tests do) or the file
    // was removed or replaced while we ran: rows written to a file nobody
    // will open again would be lost.
    if (a.base && a.archivo == archivo && a.identidad && IdentidadDe(archivo) == a.identidad)
        return *a.base;
    a = {};
    auto b = Abrir(archivo);
    a = {std::move(b), archivo, IdentidadDe(archivo), ::getpid(), false};
    return *a.base;
}

}  // namespace

QString ArchivoEstado() {
    return QDir(platform::db::CarpetaDatos()).filePath(QStringLiteral("estado.db"));
}

QList<Fila> Consultar(const char* sql, const QList<Valor>& valores) {
    QList<Fila> filas;
    Recorrer(sql, valores, [&filas](const Fila& fila) { filas.append(fila); });
    return filas;
}

void Recorrer(const char* sql, const QList<Valor>& valores, const std::function<void(const Fila&)>& cada) {
    ConexionSqlite& b = Base();
    try {
        const auto cursor = b.AbrirCursor(QString::fromUtf8(sql), valores, false);
        Fila fila;
        while (cursor->Siguiente(fila)) cada(fila);
    } catch (const ErrorSistema& e) {
        throw Fallo("leer", e.Descripcion);
    }
}

int Ejecutar(const char* sql, const QList<Valor>& valores) {
    ConexionSqlite& b = Base();
    try {
        const auto cursor = b.AbrirCursor(QString::fromUtf8(sql), valores, false);
        Fila fila;
        while (cursor->Siguiente(fila)) {}
    } catch (const ErrorSistema& e) {
        throw Fallo("escribir", e.Descripcion);
    }
    return b.FilasCambiadas();
}

QString UltimoFallo() { return UltimoFalloActual(); }

bool SePuedeEscribir() {
    try {
        Transaccion t;
        // Rewriting a value of the file's first page writes to the disk at
        // the commit, as a reply's row would.
        const QList<Fila> version = Consultar("PRAGMA user_version");
        Ejecutar(QStringLiteral("PRAGMA user_version = %1")
                     .arg(version.value(0).value(0).toLongLong())
                     .toLatin1()
                     .constData());
        t.Confirmar();
        return true;
    } catch (const ErrorSistema&) {
        return false;
    }
}

int EjecutarSiSePuede(const char* sql, const QList<Valor>& valores) {
    try {
        return Ejecutar(sql, valores);
    } catch (const ErrorSistema&) {
        return -1;
    }
}

Transaccion::Transaccion() : base_(Base()) {
    base_.Ejecutar(QStringLiteral("BEGIN IMMEDIATE"));
    Comprobar(base_, "bloquear");
    Actual().enTransaccion = true;
}

Transaccion::~Transaccion() {
    // The engine may have ended it itself (disk full): nothing to undo then.
    if (!hecha_) base_.Ejecutar(QStringLiteral("ROLLBACK"));
    Actual().enTransaccion = false;
}

void Transaccion::Confirmar() {
    base_.Ejecutar(QStringLiteral("COMMIT"));
    Comprobar(base_, "escribir");
    hecha_ = true;
}

namespace {

// Clock ticks from boot to the start of the process: with the boot it names
// one process, where a number alone is reused (and is 1 in every container).
std::optional<QByteArray> Inicio(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray linea = f.readAll();
    // The name in parentheses may hold blanks and ")": counted from the last one.
    const qsizetype fin = linea.lastIndexOf(')');
    if (fin < 0) return std::nullopt;
    const QList<QByteArray> campos = linea.mid(fin + 2).split(' ');
    // Field 22 of the line; the first after the name is field 3.
    if (campos.size() < 20 || campos[19].isEmpty()) return std::nullopt;
    return campos[19];
}

QByteArray Arranque() {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

}  // namespace

Valor Proceso() {
    // Read again in a child made by fork: it is another process.
    thread_local pid_t de = 0;
    thread_local Valor propio;
    const pid_t pid = ::getpid();
    if (de == pid) return propio;
    const auto inicio = Inicio(pid);
    const QByteArray arranque = Arranque();
    // Without /proc only the number can be written, as older versions did.
    propio = !inicio || arranque.isEmpty()
                 ? Valor(static_cast<qint64>(pid))
                 : Valor(QStringLiteral("%1:%2:%3")
                             .arg(pid)
                             .arg(QString::fromLatin1(*inicio), QString::fromLatin1(arranque)));
    de = pid;
    return propio;
}

bool Vivo(const Valor& proceso) {
    if (platform::db::EsNulo(proceso)) return false;
    if (proceso == Proceso()) return true;
    const QStringList partes = proceso.toString().split(QLatin1Char(':'));
    bool ok = false;
    const auto pid = static_cast<pid_t>(partes[0].toLongLong(&ok));
    if (!ok || pid <= 0) return false;
    if (partes.size() == 3) {
        if (partes[2].toLatin1() != Arranque()) return false;
        if (const auto inicio = Inicio(pid)) return *inicio == partes[1].toLatin1();
        // Not readable (another user's process under a restricted /proc): asked by number.
        return ::kill(pid, 0) != 0 && errno == EPERM;
    }
    // A number alone, as older versions wrote it. 1 is never this program
    // outside a container and always alive inside one: held by nobody.
    if (partes.size() != 1 || pid == 1) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace estado
