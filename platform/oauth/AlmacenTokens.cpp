/*
 * Keeps each authorisation's tokens as a small JSON file in a private folder under the user's data
 * location. Reading and writing first check that the folder is a real directory owned by the
 * current user and closed to others. The file is read only after fstat confirms the same
 * conditions on the opened descriptor. Writing goes through a 0600 temporary file that is synced
 * and then renamed over the old one. CerrojoAlmacen adds an exclusive flock, retried until a
 * deadline, so that processes sharing a store can take turns.
 */
#include "platform/oauth/AlmacenTokens.h"

#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/FalloSistema.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::oauth {

namespace {

// Files larger than this are refused before reading, and the read itself never takes more than
// this many bytes.
constexpr qsizetype TamanoMaximo = 256 * 1024;

// Only the permission bits, as four octal digits: a mode of 0100644 gives "0644".
QString Modo(mode_t modo) { return QStringLiteral("%1").arg(modo & 07777, 4, 8, QLatin1Char('0')); }

Resultado Local(const QString& mensaje) { return {Fallo::Local, mensaje}; }

QString DelSistema(int e) { return runtime::DescripcionFalloSistema(e); }

// write may write only part of the buffer, so this loops until everything is written and retries
// on EINTR. A return of zero or an error gives false, leaving errno for the caller.
bool EscribirTodo(int fd, const QByteArray& datos) {
    qsizetype hecho = 0;
    while (hecho < datos.size()) {
        const ssize_t n = ::write(fd, datos.constData() + hecho, static_cast<size_t>(datos.size() - hecho));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        hecho += n;
    }
    return true;
}

}  // namespace

AlmacenTokens::AlmacenTokens(const QString& nombre) : nombre_(nombre) {
    // Sections of recepcion.conf are matched without regard to case, and so
    // are their stores; encoded, a name can never leave the folder.
    const QString archivo = QString::fromLatin1(QUrl::toPercentEncoding(nombre.toLower(), "@+"));
    ruta_ = Carpeta() + u'/' + archivo + QStringLiteral(".json");
}

QString AlmacenTokens::Carpeta() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recepcion-email/oauth");
}

Resultado AlmacenTokens::PrepararCarpeta() const {
    const QString carpeta = Carpeta();
    // Escaping can triple a name's length, so the file name's length is checked before anything is
    // created.
    if (QFileInfo(ruta_).fileName().toUtf8().size() > 200)
        return {Fallo::Configuracion, QStringLiteral("el nombre «%1» es demasiado largo").arg(nombre_)};
    // Parent first, then the folder. Their results are not checked here: the lstat below decides
    // whether the folder is usable.
    runtime::CrearCarpetaPrivada(QFileInfo(carpeta).path());
    runtime::CrearCarpetaPrivada(carpeta);
    struct stat st{};
    // lstat, so a symlink in the folder's place is reported rather than followed.
    if (::lstat(QFile::encodeName(carpeta).constData(), &st) != 0)
        return Local(QStringLiteral("no se pudo crear la carpeta de los tokens %1 (%2)").arg(carpeta, DelSistema(errno)));
    QString motivo;
    if (S_ISLNK(st.st_mode)) motivo = QStringLiteral("es un enlace simbólico");
    else if (!S_ISDIR(st.st_mode)) motivo = QStringLiteral("no es una carpeta");
    else if (st.st_uid != ::geteuid()) motivo = QStringLiteral("es de otro usuario");
    else if (st.st_mode & 077)
        motivo = QStringLiteral("otros usuarios pueden entrar en ella (modo %1; chmod 700 %2)").arg(Modo(st.st_mode), carpeta);
    if (!motivo.isEmpty()) return Local(QStringLiteral("no se usa la carpeta de los tokens %1: %2").arg(carpeta, motivo));
    return Resultado::Bien();
}

Resultado AlmacenTokens::Leer(TokensGuardados& t, bool& existe) const {
    // Both outputs are reset first, so every failure leaves t empty and existe false.
    existe = false;
    t = {};
    if (const Resultado r = PrepararCarpeta(); !r.Correcto()) return r;
    // O_NOFOLLOW makes a symlink fail with ELOOP. O_NONBLOCK stops the open from hanging if a FIFO
    // sits in the file's place.
    const int fd = ::open(QFile::encodeName(ruta_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        // A missing file is not an error: it reports success with existe still false.
        if (e == ENOENT) return Resultado::Bien();
        if (e == ELOOP) return Local(QStringLiteral("no se usa %1: es un enlace simbólico").arg(ruta_));
        return Local(QStringLiteral("no se puede abrir %1 (%2)").arg(ruta_, DelSistema(e)));
    }
    QFile archivo;
    struct stat st{};
    QString motivo;
    // These checks run on the descriptor itself, so they apply to the very file that is read, not
    // to whatever the path names later.
    if (::fstat(fd, &st) != 0) motivo = DelSistema(errno);
    else if (!S_ISREG(st.st_mode)) motivo = QStringLiteral("no es un archivo normal");
    else if (st.st_uid != ::geteuid()) motivo = QStringLiteral("es de otro usuario");
    else if (st.st_mode & 077)
        motivo = QStringLiteral("otros usuarios pueden leerlo (modo %1): sus tokens pueden estar en otras manos; "
                                "bórrelo y vuelva a autorizar")
                     .arg(Modo(st.st_mode));
    else if (st.st_size > TamanoMaximo) motivo = QStringLiteral("es demasiado grande");
    else if (!archivo.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) motivo = archivo.errorString();
    // QFile takes the descriptor only when every check passed and then closes it itself
    // (AutoCloseHandle). Otherwise it is closed by hand here.
    if (!archivo.isOpen()) {
        ::close(fd);
        return Local(QStringLiteral("no se usa %1: %2").arg(ruta_, motivo));
    }
    QJsonParseError fallo{};
    const QJsonDocument doc = QJsonDocument::fromJson(archivo.read(TamanoMaximo), &fallo);
    // Unreadable JSON, or JSON that is not an object, fails with SinAutorizacion rather than
    // Local.
    if (fallo.error != QJsonParseError::NoError || !doc.isObject())
        return {Fallo::SinAutorizacion, QStringLiteral("%1 está dañado").arg(ruta_)};
    const QJsonObject o = doc.object();
    const auto texto = [&](const char* clave) { return o.value(QLatin1String(clave)).toString(); };
    t.proveedor = texto("proveedor");
    t.cliente = texto("cliente");
    t.direccionToken = texto("token");
    t.alcance = texto("alcance");
    t.renovacion = texto("renovacion");
    t.acceso = texto("acceso");
    // Times are stored as JSON numbers. A missing or non-numeric key reads as 0.
    t.caduca = static_cast<qint64>(o.value(QLatin1String("caduca")).toDouble());
    t.autorizada = static_cast<qint64>(o.value(QLatin1String("autorizada")).toDouble());
    t.pendiente = texto("pendiente");
    existe = true;
    return Resultado::Bien();
}

Resultado AlmacenTokens::Escribir(const TokensGuardados& t) const {
    if (const Resultado r = PrepararCarpeta(); !r.Correcto()) return r;
    // The same keys Leer reads, so one write followed by one read gives back every field.
    const QJsonObject o{
        {QStringLiteral("proveedor"), t.proveedor},   {QStringLiteral("cliente"), t.cliente},
        {QStringLiteral("token"), t.direccionToken},  {QStringLiteral("alcance"), t.alcance},
        {QStringLiteral("renovacion"), t.renovacion}, {QStringLiteral("acceso"), t.acceso},
        {QStringLiteral("caduca"), t.caduca},         {QStringLiteral("autorizada"), t.autorizada},
        {QStringLiteral("pendiente"), t.pendiente},
    };
    const QByteArray datos = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // mkostemp makes the file 0600 and never opens one that is there.
    QByteArray temporal = QFile::encodeName(ruta_) + ".XXXXXX";
    // The temporary file sits beside the target, on the same filesystem, so the rename replaces
    // the target in one step.
    const int fd = ::mkostemp(temporal.data(), O_CLOEXEC);
    if (fd < 0) return Local(QStringLiteral("no se puede escribir en %1 (%2)").arg(Carpeta(), DelSistema(errno)));
    int fallo = 0;
    errno = 0;
    // errno is cleared first: a write that returns 0 leaves it untouched, and that case is then
    // reported as EIO.
    if (!EscribirTodo(fd, datos) || ::fsync(fd) != 0) fallo = errno ? errno : EIO;
    // A close error counts only if nothing failed earlier, so the first error is the one reported.
    if (::close(fd) != 0 && fallo == 0) fallo = errno;
    // The rename happens only after the data is synced, so the target holds either the old
    // contents or the complete new ones.
    if (fallo == 0 && ::rename(temporal.constData(), QFile::encodeName(ruta_).constData()) != 0) fallo = errno;
    if (fallo != 0) {
        ::unlink(temporal.constData());
        return Local(QStringLiteral("no se pudo guardar %1 (%2)").arg(ruta_, DelSistema(fallo)));
    }
    // The rename itself must survive a power cut: the old refresh token is dead.
    const int carpeta = ::open(QFile::encodeName(Carpeta()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder is best effort: if it cannot be opened, the write still reports success.
    if (carpeta >= 0) {
        ::fsync(carpeta);
        ::close(carpeta);
    }
    return Resultado::Bien();
}

CerrojoAlmacen::~CerrojoAlmacen() {
    if (fd_ >= 0) ::close(fd_);
}

Resultado CerrojoAlmacen::Tomar(std::chrono::milliseconds espera) {
    // The descriptor is opened once and reused by later calls. The lock is released only when the
    // destructor closes it.
    if (fd_ < 0) fd_ = runtime::AbrirArchivoPropio(ruta_, true);
    if (fd_ < 0) return Local(QStringLiteral("no se puede abrir %1 (%2)").arg(ruta_, DelSistema(errno)));
    const auto limite = std::chrono::steady_clock::now() + espera;
    // The lock is tried without blocking and polled until the deadline. With a wait of zero, a
    // lock held by another process fails after a single try.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Local(QStringLiteral("no se puede bloquear %1 (%2)").arg(ruta_, DelSistema(errno)));
        if (std::chrono::steady_clock::now() >= limite)
            return Local(QStringLiteral("otro proceso tiene ocupado %1 desde hace más de %2 segundos")
                             .arg(ruta_)
                             .arg(std::chrono::duration_cast<std::chrono::seconds>(espera).count()));
        // Polling every 100 ms means the wait can run up to one interval past the deadline.
        QThread::msleep(100);
    }
    return Resultado::Bien();
}

}  // namespace platform::oauth
