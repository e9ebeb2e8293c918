#include "platform/runtime/ArchivosPrivados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::runtime {

namespace {
QByteArray Nativa(const QString& ruta) {
    QString limpia = ruta;
    while (limpia.size() > 1 && limpia.endsWith(QLatin1Char('/'))) limpia.chop(1);
    return QFile::encodeName(limpia);
}
}  // namespace

bool CrearCarpetaPrivada(const QString& ruta) {
    const QByteArray nativa = Nativa(ruta);
    const QString padre = QFileInfo(QFile::decodeName(nativa)).path();
    if (!QDir().mkpath(padre)) return false;
    // mkdir with 0700 rather than chmod afterwards: the folder is never open to others.
    if (::mkdir(nativa.constData(), 0700) == 0) return true;
    struct stat st{};
    return errno == EEXIST && ::stat(nativa.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString MotivoCarpetaAjena(const QString& ruta) {
    struct stat st{};
    if (::lstat(Nativa(ruta).constData(), &st) != 0) return QStringLiteral("no existe");
    if (S_ISLNK(st.st_mode)) return QStringLiteral("es un enlace simbólico");
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("no es una carpeta");
    if (st.st_uid != ::geteuid()) return QStringLiteral("es de otro usuario");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("otros usuarios pueden escribir en ella");
    return QString();
}

QString MotivoArchivoAjeno(const QString& ruta) {
    struct stat st{};
    if (::lstat(Nativa(ruta).constData(), &st) != 0) return QString();
    if (S_ISLNK(st.st_mode)) return QStringLiteral("es un enlace simbólico");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("no es un archivo normal");
    if (st.st_uid != ::geteuid()) return QStringLiteral("es de otro usuario");
    return QString();
}

namespace {

// What an opened file must be to be taken as the user's own: a regular file
// of theirs. 0, or the errno that says why not.
int NoEsPropio(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_uid != ::geteuid()) return EPERM;
    return 0;
}

// Closes a descriptor that failed, leaving errno saying why.
int Soltar(int fd, int fallo) {
    ::close(fd);
    errno = fallo;
    return -1;
}

}  // namespace

int AbrirArchivoPropio(const QString& ruta, bool agregar) {
    // O_NONBLOCK: a fifo planted at the name must not hang the open.
    const int banderas = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (agregar ? O_APPEND : 0);
    const int fd = ::open(Nativa(ruta).constData(), banderas, 0600);
    if (fd < 0) return -1;
    int fallo = NoEsPropio(fd);
    if (fallo == 0 && !agregar && ::ftruncate(fd, 0) != 0) fallo = errno;
    if (fallo == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) fallo = errno;
    return fallo == 0 ? fd : Soltar(fd, fallo);
}

int AbrirArchivoPropioParaLeer(const QString& ruta) {
    const int fd = ::open(Nativa(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    const int fallo = NoEsPropio(fd);
    return fallo == 0 ? fd : Soltar(fd, fallo);
}

}  // namespace platform::runtime
