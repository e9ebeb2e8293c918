/*
 * Starts the test servers as child processes through posix_spawn and reads back what they recorded
 * in their temporary folder. The SMTP server is launched by Lanzar and reports its port on its
 * first output line, read by PrimeraLinea. When TLS is on, it is handed a self-signed certificate
 * that openssl generates once per program. Recibidos, Conexiones and Ordenes parse the files the
 * server leaves in its folder. The remaining helpers find an unused loopback port, build an SMTP
 * configuration from a Cuenta and turn a thrown send error into a return value.
 */
#include "ServidorPrueba.h"

#include "ApoyoPruebas.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace pruebas {

namespace {

// Per-poll timeout, so each byte of the first line may take up to this long.
constexpr int EsperaArranqueMs = 20000;

// Starts programa with its arguments; stdin and stdout as given (-1: inherited),
// stderr to the file errores. Returns the process, -1 when it could not start.
pid_t Lanzar(const QString& programa, const QStringList& argumentos, int entrada, int salida,
             const QString& errores) {
    std::vector<QByteArray> textos{QFile::encodeName(programa)};
    for (const QString& a : argumentos) textos.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // A negative descriptor leaves that stream as the parent's; Generar passes -1 for both.
    if (entrada >= 0) posix_spawn_file_actions_adddup2(&acciones, entrada, STDIN_FILENO);
    if (salida >= 0) posix_spawn_file_actions_adddup2(&acciones, salida, STDOUT_FILENO);
    const QByteArray rutaErrores = QFile::encodeName(errores);
    // The child opens this file itself before exec, truncating any earlier content, with mode
    // 0600.
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, rutaErrores.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // pid is reset to -1 on failure so callers can test pid > 0.
    if (posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&acciones);
    return pid;
}

// The first line the process writes, within the wait.
QByteArray PrimeraLinea(int fd) {
    // Stops at the first newline, at a poll timeout, or at end of file or a read error, returning
    // whatever arrived so far.
    QByteArray linea;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (!linea.endsWith('\n') && ::poll(&p, 1, EsperaArranqueMs) > 0 && ::read(fd, &c, 1) == 1) linea.append(c);
    return linea;
}

Certificado Generar(const QString& carpeta) {
    Certificado c{carpeta + QStringLiteral("/certificado.pem"), carpeta + QStringLiteral("/clave.pem")};
    const pid_t openssl = Lanzar(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), c.clave,
                   QStringLiteral("-out"), c.certificado},
                  -1, -1, carpeta + QStringLiteral("/openssl.log"));
    // Waiting for openssl means the files are complete on return; when openssl could not start,
    // the paths are still returned.
    if (openssl > 0) ::waitpid(openssl, nullptr, 0);
    return c;
}

}  // namespace

const Certificado& CertificadoPrueba() {
    // Function-local statics are created on the first call only; the folder is declared first so
    // it exists before Generar writes into it and is destroyed after the certificate.
    static QTemporaryDir carpeta;
    static const Certificado certificado = Generar(carpeta.path());
    return certificado;
}

ServidorSmtp::ServidorSmtp(const Opciones& opciones) {
    QStringList argumentos{QStringLiteral(RUTA_DATOS_PRUEBA "/servidor_smtp.py"), carpeta_.path(),
                           QStringLiteral("--tls"), opciones.tls};
    if (!opciones.usuario.isEmpty())
        argumentos << QStringLiteral("--usuario") << opciones.usuario << QStringLiteral("--clave")
                   << opciones.clave;
    // Any value other than "no", that is "starttls" or "implicito", needs the certificate and key,
    // so this is the first use that may trigger their generation.
    if (opciones.tls != QStringLiteral("no"))
        argumentos << QStringLiteral("--certificado") << CertificadoPrueba().certificado
                   << QStringLiteral("--clave-privada") << CertificadoPrueba().clave;
    int entrada[2], salida[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(salida, O_CLOEXEC) != 0) {
        fallo_ = QStringLiteral("no se pudo crear una tubería");
        return;
    }
    const QString errores = carpeta_.filePath(QStringLiteral("servidor.err"));
    // The child gets the read end of the stdin pipe and the write end of the stdout pipe; both are
    // closed in the parent right after.
    proceso_ = Lanzar(Python(), argumentos, entrada[0], salida[1], errores);
    ::close(entrada[0]);
    ::close(salida[1]);
    entrada_ = entrada[1];
    // The server prints its port once it listens.
    if (proceso_ > 0) puerto_ = QString::fromLatin1(PrimeraLinea(salida[0])).trimmed().toInt();
    ::close(salida[0]);
    // Also covers the early cases: a failed spawn or an empty or non-numeric first line leaves
    // puerto_ at 0.
    if (puerto_ <= 0)
        fallo_ = QStringLiteral("el servidor SMTP de prueba no arrancó: ") + QString::fromUtf8(LeerArchivo(errores));
}

ServidorSmtp::~ServidorSmtp() { DetenerServidor(entrada_, proceso_); }

QList<Recibido> ServidorSmtp::Recibidos() const {
    QList<Recibido> recibidos;
    const QDir dir(carpeta_.path());
    // Messages are paired by base name, sorted by name. For "0001.json", chopped(5) removes
    // ".json" and the raw data is read from "0001.eml".
    for (const QString& json : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString base = dir.filePath(json.chopped(5));
        recibidos.append({QJsonDocument::fromJson(LeerArchivo(base + QStringLiteral(".json"))).object(),
                          LeerArchivo(base + QStringLiteral(".eml"))});
    }
    return recibidos;
}

int ServidorSmtp::Conexiones() const {
    // One line per connection, so the count of newlines is the number of connections.
    return static_cast<int>(
        LeerArchivo(carpeta_.filePath(QStringLiteral("conexiones.log"))).count('\n'));
}

QStringList ServidorSmtp::Ordenes() const {
    QStringList ordenes;
    const QByteArray texto = LeerArchivo(carpeta_.filePath(QStringLiteral("ordenes.log")));
    for (const QByteArray& linea : texto.split('\n'))
        if (!linea.isEmpty()) ordenes.append(QString::fromLatin1(linea).section(QLatin1Char(' '), 1));
    return ordenes;
}

void ServidorSmtp::Comportamiento(const QJsonObject& comportamiento) {
    EscribirComportamiento(carpeta_.path(), comportamiento);
}

int PuertoCerrado() {
    // Binding to port 0 lets the kernel choose a free loopback port; getsockname reads it back,
    // and closing the socket leaves that port with no listener.
    const int zocalo = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    ::bind(zocalo, reinterpret_cast<sockaddr*>(&direccion), largo);
    ::getsockname(zocalo, reinterpret_cast<sockaddr*>(&direccion), &largo);
    ::close(zocalo);
    return ntohs(direccion.sin_port);
}

std::shared_ptr<platform::smtp::Configuracion> ConfiguracionPara(const Cuenta& cuenta) {
    using namespace platform::smtp;
    auto configuracion = std::make_shared<Configuracion>();
    // Starts from the defaults loaded from OrigenDefecto and overrides only the fields below;
    // Update() at the end puts them into effect.
    configuracion->Load(OrigenDefecto);
    CamposConfiguracion& campos = configuracion->Fields();
    campos.Item(NombreCompleto(NombreCampo::SendUsing)) = 2;
    campos.Item(NombreCompleto(NombreCampo::SmtpServer)) = cuenta.servidor;
    campos.Item(NombreCompleto(NombreCampo::SmtpServerPort)) = QString::number(cuenta.puerto);
    // Authentication is switched on (1) only when the account has a user name; otherwise 0.
    campos.Item(NombreCompleto(NombreCampo::SmtpAuthenticate)) = cuenta.usuario.isEmpty() ? 0 : 1;
    campos.Item(NombreCompleto(NombreCampo::SendUserName)) = cuenta.usuario;
    campos.Item(NombreCompleto(NombreCampo::SendPassword)) = cuenta.clave;
    campos.Item(NombreCompleto(NombreCampo::SendBearerToken)) = cuenta.token;
    campos.Item(NombreCompleto(NombreCampo::SmtpUseSsl)) = cuenta.ssl;
    campos.Update();
    return configuracion;
}

// Only ErrorSistema is caught and returned; any other exception propagates. When Send() throws
// nothing, a default-constructed error is returned.
platform::runtime::ErrorSistema ErrorAlEnviar(platform::smtp::Mensaje& mensaje) {
    try {
        mensaje.Send();
    } catch (const platform::runtime::ErrorSistema& e) {
        return e;
    }
    return {};
}

}  // namespace pruebas
