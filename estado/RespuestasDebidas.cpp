#include "estado/RespuestasDebidas.h"

#include "estado/Estado.h"
#include "platform/db/Motores.h"
#include "platform/runtime/ArchivosPrivados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace estado {

namespace {

using Clave = QPair<QString, QString>;  // account, entry

// Beside the name, once a run has taken the file to read it.
constexpr char Tomado[] = ".tomado-";

// The folder's entry of a new file must survive a crash as the line does.
void SincronizarCarpeta(const QString& carpeta) {
    const int fd =
        ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool MismoArchivo(int fd, const QByteArray& ruta) {
    struct stat abierto {};
    struct stat nombrado {};
    return ::fstat(fd, &abierto) == 0 && ::lstat(ruta.constData(), &nombrado) == 0 &&
           abierto.st_dev == nombrado.st_dev && abierto.st_ino == nombrado.st_ino;
}

bool Agregar(const QJsonObject& linea) {
    // A line break before it too: a line that a full disk cut short never
    // runs into this one. JSON escapes the line breaks inside the values.
    const QByteArray texto = '\n' + QJsonDocument(linea).toJson(QJsonDocument::Compact) + '\n';
    const QString ruta = ArchivoRespuestasDebidas();
    const QByteArray nativa = QFile::encodeName(ruta);
    platform::runtime::CrearCarpetaPrivada(platform::db::CarpetaDatos());
    // A run may take the file between our open and our write, and may have
    // read it already: the line is then written again to the new file. A
    // message noted twice is still marked once.
    for (int vez = 0; vez < 3; ++vez) {
        const int fd = platform::runtime::AbrirArchivoPropio(ruta, true);
        if (fd < 0) return false;
        // One write: the lines of two programs never mix.
        const bool escrita =
            ::write(fd, texto.constData(), static_cast<size_t>(texto.size())) == texto.size() &&
            ::fsync(fd) == 0;
        const bool sigue = MismoArchivo(fd, nativa);
        ::close(fd);
        if (!escrita) return false;
        if (sigue) {
            SincronizarCarpeta(platform::db::CarpetaDatos());
            return true;
        }
    }
    return false;
}

// What a taken file still owes, in the order first met: a withdrawal cancels
// one earlier line of its message. Lines that are not whole are passed over.
QList<QPair<Clave, PorResponder>> Debidas(const QByteArray& contenido) {
    QList<Clave> orden;
    QHash<Clave, QPair<int, PorResponder>> veces;
    for (const QByteArray& linea : contenido.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(linea).object();
        const Clave clave{o.value(QLatin1String("cuenta")).toString(),
                          o.value(QLatin1String("entrada")).toString()};
        if (clave.first.isEmpty() || clave.second.isEmpty()) continue;
        if (!veces.contains(clave)) orden.append(clave);
        auto& v = veces[clave];
        if (o.value(QLatin1String("retirada")).toBool()) {
            --v.first;
            continue;
        }
        const PorResponder mensaje{clave.second, o.value(QLatin1String("remitente")).toString(),
                                   o.value(QLatin1String("comando")).toString()};
        if (mensaje.remitente.isEmpty() || mensaje.comando.isEmpty()) continue;
        ++v.first;
        v.second = mensaje;
    }
    QList<QPair<Clave, PorResponder>> debidas;
    for (const Clave& clave : orden)
        if (veces[clave].first > 0) debidas.append({clave, veces[clave].second});
    return debidas;
}

std::optional<QByteArray> Leer(const QString& ruta) {
    const int fd = platform::runtime::AbrirArchivoPropioParaLeer(ruta);
    if (fd < 0) return std::nullopt;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return f.readAll();
}

}  // namespace

QString ArchivoRespuestasDebidas() {
    return QDir(platform::db::CarpetaDatos()).filePath(QStringLiteral("respuestas-debidas"));
}

bool AnotarRespuestaDebida(const QString& cuenta, const PorResponder& mensaje) {
    return Agregar({{QStringLiteral("cuenta"), cuenta},
                    {QStringLiteral("entrada"), mensaje.entrada},
                    {QStringLiteral("remitente"), mensaje.remitente},
                    {QStringLiteral("comando"), mensaje.comando}});
}

void RetirarRespuestaDebida(const QString& cuenta, const QString& entrada) {
    Agregar({{QStringLiteral("cuenta"), cuenta},
             {QStringLiteral("entrada"), entrada},
             {QStringLiteral("retirada"), true}});
}

int TomarRespuestasDebidas() {
    const QString ruta = ArchivoRespuestasDebidas();
    const QDir carpeta(platform::db::CarpetaDatos());
    const QStringList patron{QFileInfo(ruta).fileName() + QLatin1String(Tomado) + u'*'};
    // Nearly every run owes nothing: no write transaction on estado.db for that.
    if (!QFileInfo::exists(ruta) && carpeta.entryList(patron, QDir::Files | QDir::NoSymLinks | QDir::Hidden).isEmpty())
        return 0;
    // Begun first: while estado.db cannot be written nothing is taken.
    Transaccion t;
    // Renamed before it is read, so a line written from now on goes to a
    // new file rather than to one read already.
    const QString propio =
        QStringLiteral("%1%2%3-%4")
            .arg(ruta, QLatin1String(Tomado))
            .arg(::getpid())
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    ::rename(QFile::encodeName(ruta).constData(), QFile::encodeName(propio).constData());
    // Files left by a run that stopped before removing them are taken too:
    // marking is undone by nothing and done at most once, so a file read
    // twice (also one that another program is taking now) costs nothing.
    QStringList leidos;
    int marcados = 0;
    for (const QString& nombre : carpeta.entryList(patron, QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        const QString tomado = carpeta.filePath(nombre);
        const std::optional<QByteArray> contenido = Leer(tomado);
        if (!contenido) continue;
        for (const auto& [clave, mensaje] : Debidas(*contenido))
            if (MarcarDebida(clave.first, mensaje)) ++marcados;
        leidos << tomado;
    }
    t.Confirmar();
    // Only once the marks are on the disk.
    for (const QString& tomado : leidos) ::unlink(QFile::encodeName(tomado).constData());
    return marcados;
}

}  // namespace estado
