/*
 * Reads the user's local INI file, parses it into a hash keyed by normalised section and key, and
 * answers lookups with a per-account fallback. Leer calls LeerSeguro, which opens the path once
 * with O_NOFOLLOW and judges the opened descriptor with fstat. A refused file gives an empty
 * configuration that carries the reason, plus a once-per-process notice through AvisarUnaVez.
 * DeTexto only parses, so text can be parsed without touching the disk. Valor and ValorCuenta
 * build their keys with the same Llave, so any spacing or case in the file matches.
 */
#include "common/ConfiguracionLocal.h"

#include "common/ReportarError.h"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

namespace {

// One MiB. A larger file is refused by its st_size, and the read is capped at the same size in
// case the file grew after fstat.
constexpr qsizetype TamanoMaximo = 1024 * 1024;

// "[Sincronizar   Ventas@X]" and "sincronizar ventas@x" are one section.
QString NombreSeccion(const QString& seccion) {
    // Example: "  Sincronizar   Ventas@X " trims and lowers to "sincronizar   ventas@x". The first
    // blank is at 11, giving "sincronizar" + ' ' + "ventas@x". Only the run of blanks after the
    // first word collapses.
    const QString s = seccion.trimmed().toLower();
    const qsizetype blanco = s.indexOf(u' ');
    return blanco < 0 ? s : s.left(blanco) + u' ' + s.mid(blanco).trimmed();
}

QString Llave(const QString& seccion, const QString& clave) {
    // The newline cannot occur inside a line that DeTexto parsed, so a section and a key cannot
    // run together into another pair's key.
    return NombreSeccion(seccion) + u'\n' + clave.trimmed().toLower();
}

// Permission bits only, as four octal digits: st_mode 0100664 gives "0664".
QString Modo(mode_t modo) { return QStringLiteral("%1").arg(modo & 07777, 4, 8, QLatin1Char('0')); }

// The file's text, or why it is refused. Opened once, without following a
// link, and judged on what was opened, so it cannot be swapped in between.
QString LeerSeguro(const QString& ruta, QByteArray& contenido, bool& existe) {
    existe = true;
    // O_NONBLOCK keeps a FIFO from blocking the open until a writer appears; the S_ISREG test then
    // refuses it. O_NOFOLLOW makes a final symbolic link fail with ELOOP.
    const int fd =
        ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        // Only ENOENT marks the file as missing. Leer then ignores the returned reason and gives
        // an empty, unrefused configuration.
        if (e == ENOENT) existe = false;
        if (e == ELOOP) return QStringLiteral("es un enlace simbólico");
        return QStringLiteral("no se puede abrir (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(e)));
    }
    struct stat st {};
    QString motivo;
    if (::fstat(fd, &st) != 0)
        motivo = QStringLiteral("no se puede consultar");
    else if (!S_ISREG(st.st_mode))
        motivo = QStringLiteral("no es un archivo normal");
    else if (st.st_uid != ::geteuid())
        motivo = QStringLiteral("pertenece a otro usuario (uid %1)").arg(st.st_uid);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        motivo = QStringLiteral("otros usuarios pueden escribirlo (modo %1)").arg(Modo(st.st_mode));
    else if (st.st_size > TamanoMaximo)
        motivo = QStringLiteral("es demasiado grande");
    else {
        // QFile is handed the descriptor without taking ownership, so the ::close below is the
        // only close on every path.
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly))
            contenido = f.read(TamanoMaximo);
        else
            motivo = QStringLiteral("no se puede leer");
    }
    ::close(fd);
    return motivo;
}

}  // namespace

QString RutaConfiguracionLocal() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/recepcion-email/recepcion.conf");
}

ConfiguracionLocal ConfiguracionLocal::Leer() {
    const QString ruta = RutaConfiguracionLocal();
    QByteArray contenido;
    bool existe = true;
    const QString motivo = LeerSeguro(ruta, contenido, existe);
    if (!existe) return {};
    if (motivo.isEmpty()) return DeTexto(QString::fromUtf8(contenido));
    ConfiguracionLocal rechazada;
    rechazada.motivo_ = motivo;
    AvisarUnaVez(
        QStringLiteral("No se usa %1: %2; no se ejecutará ningún comando configurado en él "
                       "(debe ser del usuario que ejecuta el programa y solo él puede "
                       "escribirlo: chmod 600)")
            .arg(ruta, motivo),
        QStringLiteral("ConfiguracionLocal"));
    return rechazada;
}

ConfiguracionLocal ConfiguracionLocal::DeTexto(const QString& texto) {
    ConfiguracionLocal c;
    QString seccion;
    // A file with CR LF endings leaves a trailing '\r' on each piece, and trimmed() removes it.
    for (QString linea : texto.split(u'\n')) {
        linea = linea.trimmed();
        if (linea.isEmpty() || linea.startsWith(u';') || linea.startsWith(u'#')) continue;
        if (linea.startsWith(u'[')) {
            const qsizetype fin = linea.lastIndexOf(u']');
            // "[a b]" has fin 4 and gives "a b". With no ']', fin is -1 and the rest of the line
            // is taken. "[]" gives the empty section, the same one that lines before any header
            // use.
            seccion = linea.mid(1, fin > 0 ? fin - 1 : -1);
            continue;
        }
        const qsizetype igual = linea.indexOf(u'=');
        // Skips lines without '=' and lines whose key would be empty ('=' at 0). Only the first
        // '=' splits, so "cmd = a=b" stores "a=b".
        if (igual <= 0) continue;
        // The first one counts, as with the profile INI.
        const QString llave = Llave(seccion, linea.left(igual));
        if (!c.valores_.contains(llave)) c.valores_.insert(llave, linea.mid(igual + 1).trimmed());
    }
    return c;
}

QString ConfiguracionLocal::Valor(const QString& seccion, const QString& clave,
                                  bool* encontrado) const {
    const auto i = valores_.constFind(Llave(seccion, clave));
    if (encontrado) *encontrado = i != valores_.constEnd();
    return i != valores_.constEnd() ? *i : QString();
}

QString ConfiguracionLocal::ValorCuenta(const QString& seccion, const QString& cuenta,
                                        const QString& clave, bool* encontrado) const {
    bool enCuenta = false;
    const QString valor = Valor(seccion + u' ' + cuenta, clave, &enCuenta);
    // A blank cuenta counts as no account, and the plain section answers.
    if (enCuenta && !cuenta.trimmed().isEmpty()) {
        if (encontrado) *encontrado = true;
        return valor;
    }
    return Valor(seccion, clave, encontrado);
}

}  // namespace common
