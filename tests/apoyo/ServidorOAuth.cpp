/*
 * Starts the Python OAuth test server as a child process and learns its port from the first line
 * it prints. The server gets its own temporary folder, both to write peticiones.log and to read
 * its behaviour from. Peticiones and PeticionesToken parse that log back, and Comportamiento
 * writes into that folder. The child's stderr goes to servidor.err there, and its text becomes the
 * Fallo message when no port arrives. The write end of its stdin is kept until destruction.
 */
#include "ServidorOAuth.h"

#include "ApoyoPruebas.h"

#include <QFile>
#include <QJsonDocument>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace pruebas {

namespace {
// Applies to each poll in the read loop, so it bounds the wait for each byte, not for the whole
// line.
constexpr int EsperaArranqueMs = 20000;
}  // namespace

// Started with posix_spawn, as the SMTP test server is, so that it may run
// beside the threads that ThreadSanitizer watches.
ServidorOAuth::ServidorOAuth(const Opciones& o) {
    QStringList argumentos{QStringLiteral(RUTA_DATOS_PRUEBA "/servidor_oauth.py"), carpeta_.path(),
                           QStringLiteral("--cliente"), o.cliente, QStringLiteral("--vida"), QString::number(o.vida),
                           QStringLiteral("--pendientes"), QString::number(o.pendientes)};
    if (!o.secreto.isEmpty()) argumentos << QStringLiteral("--secreto") << o.secreto;
    if (!o.tokenFijo.isEmpty()) argumentos << QStringLiteral("--token-fijo") << o.tokenFijo;
    // argv holds pointers into these buffers, so textos must stay alive while argv is used.
    std::vector<QByteArray> textos{QFile::encodeName(Python())};
    for (const QString& a : argumentos) textos.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);

    int entrada[2], salida[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies onto stdin and
    // stdout do not carry the flag, so only those survive the exec.
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(salida, O_CLOEXEC) != 0) {
        fallo_ = QStringLiteral("no se pudo crear una tubería");
        return;
    }
    const QByteArray errores = QFile::encodeName(carpeta_.filePath(QStringLiteral("servidor.err")));
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, entrada[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&acciones, salida[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, errores.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawnp looks up a bare name on PATH; on failure proceso_ = -1 skips the read loop, so
    // puerto_ stays 0 and the failure text below is filled in.
    if (posix_spawnp(&proceso_, argv[0], &acciones, nullptr, argv.data(), environ) != 0) proceso_ = -1;
    posix_spawn_file_actions_destroy(&acciones);
    ::close(entrada[0]);
    ::close(salida[1]);
    // Only the write end of stdin is kept; the read end now belongs to the child.
    entrada_ = entrada[1];
    // The server prints its port once it listens.
    QByteArray linea;
    char c;
    pollfd p{salida[0], POLLIN, 0};
    // Reads one byte at a time so nothing past the first newline is consumed; a poll timeout, end
    // of file or read error ends the loop early.
    while (proceso_ > 0 && !linea.endsWith('\n') && ::poll(&p, 1, EsperaArranqueMs) > 0 && ::read(salida[0], &c, 1) == 1)
        linea.append(c);
    ::close(salida[0]);
    // For a line such as "43127\n" this gives 43127; an empty or non-numeric line gives 0, so
    // Listo() is false.
    puerto_ = QString::fromLatin1(linea).trimmed().toInt();
    if (puerto_ <= 0)
        fallo_ = QStringLiteral("el servidor OAuth de prueba no arrancó: ") +
                 QString::fromUtf8(LeerArchivo(QFile::decodeName(errores)));
}

ServidorOAuth::~ServidorOAuth() { DetenerServidor(entrada_, proceso_); }

QString ServidorOAuth::Direccion(const QString& ruta) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(puerto_).arg(ruta);
}

QList<QJsonObject> ServidorOAuth::Peticiones() const {
    QList<QJsonObject> peticiones;
    // One JSON object per line; empty lines such as the one after the final newline are skipped.
    for (const QByteArray& linea : LeerArchivo(carpeta_.filePath(QStringLiteral("peticiones.log"))).split('\n'))
        if (!linea.isEmpty()) peticiones.append(QJsonDocument::fromJson(linea).object());
    return peticiones;
}

// Keeps only requests whose ruta is "/token" and whose grant_type equals tipo exactly, in log
// order.
QList<QJsonObject> ServidorOAuth::PeticionesToken(const QString& tipo) const {
    QList<QJsonObject> elegidas;
    for (const QJsonObject& p : Peticiones())
        if (p.value(QLatin1String("ruta")).toString() == QLatin1String("/token") &&
            p.value(QLatin1String("grant_type")).toString() == tipo)
            elegidas.append(p);
    return elegidas;
}

void ServidorOAuth::Comportamiento(const QJsonObject& comportamiento) {
    EscribirComportamiento(carpeta_.path(), comportamiento);
}

}  // namespace pruebas
