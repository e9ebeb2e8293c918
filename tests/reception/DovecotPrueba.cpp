/*
 * Runs a private Dovecot IMAP server for tests under a temporary folder. The constructor checks
 * the system users, prepares the folders, writes a passwd file and a configuration, starts the
 * master and waits until the port accepts connections. Agregar appends messages to a user's INBOX
 * over IMAP, and the destructor stops the master. Failures are kept in fallo_ rather than thrown,
 * and DovecotCompartido gives one instance shared by the whole process.
 */
#include "DovecotPrueba.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QLocale>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace pruebas {

namespace {

// True only when the file opened and every byte was written.
bool Escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

// Reads lines until one starts with the prefix; false on time-out or close.
bool Esperar(QTcpSocket& s, const QByteArray& prefijo, QByteArray& linea) {
    // Lines without the prefix, such as untagged responses, are skipped; each wait for more data
    // allows five seconds.
    for (;;) {
        while (!s.canReadLine())
            if (!s.waitForReadyRead(5000)) return false;
        linea = s.readLine();
        if (linea.startsWith(prefijo)) return true;
    }
}

}  // namespace

// Port 0 lets the system choose a free port; it is released when s is destroyed, so another
// process could take it before Dovecot binds it.
int PuertoLibre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

Dovecot::Dovecot() {
    // Both users are needed: the configuration uses dovecot as internal user and dovenull for
    // logins.
    const passwd* usuario = ::getpwnam("dovecot");
    if (!usuario || !::getpwnam("dovenull")) {
        fallo_ = QStringLiteral("faltan los usuarios dovecot/dovenull (scripts/setup instala dovecot-imapd)");
        return;
    }
    // Owner gets read, write and search; others get read and search, so the server's processes
    // reach the folders below.
    const QString raiz = dir_.path();
    // The server's own processes run as dovecot and must reach the mail.
    QFile::setPermissions(raiz, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
    // base, estado and correo are the paths the configuration below names.
    for (const char* sub : {"base", "estado", "correo"}) QDir(raiz).mkdir(QLatin1String(sub));
    // The mail folder belongs to dovecot, whose uid and gid every mailbox user is mapped to.
    if (::chown(QFile::encodeName(raiz + QStringLiteral("/correo")).constData(), usuario->pw_uid,
                usuario->pw_gid) != 0) {
        fallo_ = QStringLiteral("no se pudo dar la carpeta de correo a dovecot");
        return;
    }
    puerto_ = PuertoLibre();
    const QByteArray uid = QByteArray::number(usuario->pw_uid), gid = QByteArray::number(usuario->pw_gid);
    const QByteArray r = QFile::encodeName(raiz);
    // Each passwd-file line reads user:{PLAIN}password:uid:gid::home, with home set to
    // correo/<user>.
    const auto linea = [&](const QByteArray& usuario, const QByteArray& clave) {
        return usuario + ":{PLAIN}" + clave + ":" + uid + ":" + gid + "::" + r + "/correo/" + usuario + "\n";
    };
    Escribir(raiz + QStringLiteral("/passwd"), linea(Usuario, Clave) + linea(UsuarioOauth, Token));
    // Plain login without TLS is allowed, xoauth2 and oauthbearer are enabled for the token user,
    // port 0 turns the imaps listener off, and imap-login and anvil run without chroot.
    const QByteArray conf =
        "protocols = imap\nlisten = 127.0.0.1\n"
        "base_dir = " + r + "/base\nstate_dir = " + r + "/estado\nlog_path = " + r + "/dovecot.log\n"
        "ssl = no\ndisable_plaintext_auth = no\nauth_mechanisms = plain login xoauth2 oauthbearer\n"
        "default_login_user = dovenull\ndefault_internal_user = dovecot\n"
        "first_valid_uid = " + uid + "\nmail_location = maildir:" + r + "/correo/%u\n"
        "passdb {\n  driver = passwd-file\n  args = " + r + "/passwd\n}\n"
        "userdb {\n  driver = static\n  args = uid=" + uid + " gid=" + gid + " home=" + r + "/correo/%u\n}\n"
        "service imap-login {\n  chroot =\n  inet_listener imap {\n    address = 127.0.0.1\n    port = " +
        QByteArray::number(puerto_) + "\n  }\n  inet_listener imaps {\n    port = 0\n  }\n}\n"
        "service anvil {\n  chroot =\n}\n";
    Escribir(raiz + QStringLiteral("/dovecot.conf"), conf);
    QProcess arranque;
    // The launcher exits once the master is running in the background; a nonzero exit code or more
    // than 20 seconds counts as a failure.
    arranque.start(QStringLiteral("/usr/sbin/dovecot"), {QStringLiteral("-c"), raiz + QStringLiteral("/dovecot.conf")});
    if (!arranque.waitForFinished(20000) || arranque.exitCode() != 0) {
        fallo_ = QStringLiteral("dovecot no arrancó: ") + QString::fromLocal8Bit(arranque.readAllStandardError());
        return;
    }
    // Up to 100 tries of 200 ms each plus a 50 ms pause before the port is given up.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(puerto_));
        if (s.waitForConnected(200)) {
            QFile pid(raiz + QStringLiteral("/base/master.pid"));
            // A pid not readable yet stays 0; the destructor reads the file again.
            if (pid.open(QIODevice::ReadOnly)) pid_ = pid.readAll().trimmed().toLongLong();
            return;
        }
        QThread::msleep(50);
    }
    fallo_ = QStringLiteral("dovecot no escucha en el puerto %1").arg(puerto_);
}

Dovecot::~Dovecot() {
    // The master writes its pid file once it runs in the background.
    QFile pid(dir_.filePath(QStringLiteral("base/master.pid")));
    // qMax keeps the pid read in the constructor if the file now gives nothing or 0.
    if (pid.open(QIODevice::ReadOnly)) pid_ = qMax(pid_, pid.readAll().trimmed().toLongLong());
    // No known pid means no master to stop.
    if (pid_ <= 0) return;
    ::kill(pid_t(pid_), SIGTERM);
    // The master removes its pid file when it has stopped.
    for (int i = 0; i < 100 && QFile::exists(dir_.filePath(QStringLiteral("base/master.pid"))); ++i)
        QThread::msleep(50);
}

// Returns an empty string on success, else the server's line or a short description of the step
// that failed.
QString Dovecot::Agregar(const QByteArray& mensaje, const QDateTime& llegada, const char* usuario,
                         const char* clave) const {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(puerto_));
    QByteArray linea;
    if (!s.waitForConnected(5000) || !Esperar(s, "* OK", linea)) return QStringLiteral("sin saludo");
    // User and password are sent unquoted, so neither may contain a space.
    s.write(QByteArray("a1 LOGIN ") + usuario + " " + clave + "\r\n");
    if (!Esperar(s, "a1 ", linea) || !linea.startsWith("a1 OK")) {
        QFile log(dir_.filePath(QStringLiteral("dovecot.log")));
        log.open(QIODevice::ReadOnly);
        // A failed login shows the server's answer followed by the last 1500 bytes of dovecot.log.
        return QString::fromLatin1(linea) + QString::fromLocal8Bit(log.readAll().right(1500));
    }
    // IMAP date-time: day, month abbreviation from the C locale, year and time, all in UTC with
    // offset +0000.
    const QByteArray fecha =
        QLocale::c().toString(llegada.toUTC(), QStringLiteral("dd-MMM-yyyy HH:mm:ss")).toLatin1() + " +0000";
    // The message goes as a literal of its byte count; the server answers "+" before the bytes are
    // sent.
    s.write("a2 APPEND INBOX \"" + fecha + "\" {" + QByteArray::number(mensaje.size()) + "}\r\n");
    if (!Esperar(s, "+", linea)) return QStringLiteral("sin continuación");
    // The CRLF after the literal ends the APPEND command.
    s.write(mensaje + "\r\n");
    if (!Esperar(s, "a2 ", linea) || !linea.startsWith("a2 OK")) return QString::fromLatin1(linea);
    s.write("a3 LOGOUT\r\n");
    s.waitForBytesWritten(1000);
    return {};
}

// Constructed on the first call and destroyed at program exit, so the whole process shares one
// server.
Dovecot& DovecotCompartido() {
    static Dovecot servidor;
    return servidor;
}

}  // namespace pruebas
