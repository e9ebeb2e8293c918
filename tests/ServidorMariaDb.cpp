/*
 * Runs a private MariaDB server for the tests, one per test process, reached through ODBC and the
 * mariadb client. The singleton's constructor makes a folder named after the PID and initialises a
 * data directory in it. It then starts mariadbd on a free loopback port, creates the test users
 * and writes an odbc.ini that ODBCINI points to. A setup failure is kept in fallo_ and returned by
 * later calls instead of running them; pid_ is 0 while no server runs. Detener and Reanudar stop
 * and restart it on the same port and data, and the destructor stops it and deletes the folder.
 */
#include "ServidorMariaDb.h"

#include "platform/db/CadenasOdbc.h"
#include "platform/db/ConexionOdbc.h"
#include "platform/db/DialectoSqlServer.h"
#include "platform/db/GuionSql.h"
#include "platform/runtime/ErrorSistema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pruebas {

namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
// is closed so mariadbd can bind that port. The result is 0 if bind or getsockname fails.
int PuertoLibre() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    int puerto = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo) == 0)
        puerto = ntohs(a.sin_port);
    close(s);
    return puerto;
}

QString Controlador() {
    const QString ruta = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so");
    // Falls back to the driver's registered name when the library is not at that path.
    return QFile::exists(ruta) ? ruta : QStringLiteral("MariaDB Unicode");
}

// Root with an empty password; the DATABASE= part is added only when a base is named.
QString Raiz(int puerto, const QString& base) {
    return QStringLiteral("DRIVER={%1};SERVER=127.0.0.1;PORT=%2;UID=root;PWD=;%3")
        .arg(Controlador())
        .arg(puerto)
        .arg(base.isEmpty() ? QString() : QStringLiteral("DATABASE=%1;").arg(base));
}

}  // namespace

ServidorMariaDb& ServidorMariaDb::Instancia() {
    static ServidorMariaDb servidor;
    return servidor;
}

ServidorMariaDb::ServidorMariaDb() {
    // Short path: the server's socket name must fit in 108 bytes.
    carpeta_ = QDir::tempPath() + QStringLiteral("/mdb-%1").arg(getpid());
    QDir(carpeta_).removeRecursively();
    QDir().mkpath(carpeta_);
    Arrancar();
}

ServidorMariaDb::~ServidorMariaDb() {
    Detener();
    QDir(carpeta_).removeRecursively();
}

QString ServidorMariaDb::Detener() {
    // Returns an empty string after a clean stop, otherwise the reason.
    if (pid_ <= 0) return QStringLiteral("el servidor no está en marcha");
    kill(static_cast<pid_t>(pid_), SIGTERM);
    int estado = 0;
    bool termino = false;
    // Up to 300 checks 100 ms apart, which makes 30 s before SIGKILL.
    for (int i = 0; i < 300 && !termino; ++i) {
        termino = waitpid(static_cast<pid_t>(pid_), &estado, WNOHANG) == pid_;
        if (!termino) usleep(100000);
    }
    if (!termino) {
        kill(static_cast<pid_t>(pid_), SIGKILL);
        waitpid(static_cast<pid_t>(pid_), &estado, 0);
    }
    // Reset in both cases, so Reanudar can start the server again.
    pid_ = 0;
    return termino ? QString() : QStringLiteral("mariadbd no terminó en 30 s y se mató");
}

QString ServidorMariaDb::Reanudar() {
    if (pid_ > 0) return QStringLiteral("el servidor ya está en marcha");
    // Restarts on the existing data directory and puerto_. fallo_ is overwritten, so a successful
    // restart clears an earlier failure.
    fallo_ = Lanzar();
    return fallo_;
}

void ServidorMariaDb::Arrancar() {
    const QString datos = carpeta_ + QStringLiteral("/datos");
    QProcess instalar;
    instalar.setProcessChannelMode(QProcess::MergedChannels);
    instalar.start(QStringLiteral("mariadb-install-db"),
                   {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + datos,
                    QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")});
    // Two minutes for initialisation. On failure, the last 2000 characters of the merged output
    // and the QProcess error text are kept.
    if (!instalar.waitForFinished(120000) || instalar.exitStatus() != QProcess::NormalExit ||
        instalar.exitCode() != 0) {
        fallo_ = QStringLiteral("mariadb-install-db no funcionó (¿está instalado mariadb-server?): ") +
                 QString::fromLocal8Bit(instalar.readAll()).right(2000) + instalar.errorString();
        return;
    }
    // The port is chosen once. Every later Lanzar reuses it, so the odbc.ini written below stays
    // valid after a restart.
    puerto_ = PuertoLibre();
    if (const QString e = Lanzar(); !e.isEmpty()) {
        fallo_ = e;
        return;
    }
    const QString u = Usuario(), p = Password();
    QString sql;
    for (const QString& quien : {u, QStringLiteral("CV_ESTADISTICAS")}) {
        // Single quotes in the password are doubled so the SQL literal stays whole.
        const QString clave = quien == u ? p : QStringLiteral("RZ_MOLVENTARICO");
        sql +=
            QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2';GRANT ALL ON *.* TO '%1'@'%';")
                .arg(quien, QString(clave).replace(QLatin1Char('\''), QStringLiteral("''")));
    }
    if (const QString e = Sql(sql); !e.isEmpty()) {
        fallo_ = e;
        return;
    }
    // The data source the tests' parameter lines name.
    const QString ini = carpeta_ + QStringLiteral("/odbc.ini");
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("[%1]\nDriver=%2\nSERVER=127.0.0.1\nPORT=%3\n")
                .arg(Fuente(), Controlador())
                .arg(puerto_)
                .toUtf8());
    f.close();
    // The ODBC driver manager reads this file, so the data source named by Fuente() resolves to
    // this server.
    qputenv("ODBCINI", ini.toLocal8Bit());
}

QString ServidorMariaDb::Lanzar() {
    const QString datos = carpeta_ + QStringLiteral("/datos");
    const QStringList argumentos{
        QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + datos,
        QStringLiteral("--socket=") + carpeta_ + QStringLiteral("/s"), QStringLiteral("--port=%1").arg(puerto_),
        QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--user=root"),
        QStringLiteral("--lower-case-table-names=1"), QStringLiteral("--character-set-server=utf8mb4"),
        QStringLiteral("--collation-server=utf8mb4_unicode_ci"), QStringLiteral("--skip-log-bin"),
        QStringLiteral("--innodb-buffer-pool-size=32M"), QStringLiteral("--skip-name-resolve"),
        QStringLiteral("--innodb-flush-log-at-trx-commit=2"), QStringLiteral("--open-files-limit=4096"), QStringLiteral("--log-error=") + carpeta_ +
        QStringLiteral("/error.log")};
    QList<QByteArray> guardados;
    for (const QString& a : argumentos) guardados << a.toLocal8Bit();
    // argv[0] is "mariadbd". The strings are owned by guardados and must outlive execv.
    std::vector<char*> argv{const_cast<char*>("mariadbd")};
    for (auto& g : guardados) argv.push_back(g.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv("/usr/sbin/mariadbd", argv.data());
        // Reached only if execv fails; the wait loop below then sees the child exit.
        _exit(127);
    }
    pid_ = pid;
    // Ready when it takes a connection.
    QString ultimo;
    // Up to 300 tries 100 ms apart. If the child exits early, the loop ends with pid_ at 0.
    for (int i = 0; i < 300; ++i) {
        int estado = 0;
        if (waitpid(pid, &estado, WNOHANG) == pid) {
            pid_ = 0;
            break;
        }
        try {
            // A successful connection is the readiness test; the connection closes when the try
            // block ends.
            platform::db::ConexionOdbc c(Raiz(puerto_, QString()), QStringLiteral("MariaDB de prueba"), 30);
            ultimo.clear();
            break;
        } catch (const platform::runtime::ErrorSistema& e) {
            ultimo = e.Descripcion;
        }
        QThread::msleep(100);
    }
    // Both kinds of failure quote the last connection error and the last 3000 bytes of error.log.
    if (pid_ == 0 || !ultimo.isEmpty()) {
        QFile log(carpeta_ + QStringLiteral("/error.log"));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("mariadbd no arrancó: %1\n%2")
            .arg(ultimo, QString::fromLocal8Bit(log.readAll().right(3000)));
    }
    return {};
}

QString ServidorMariaDb::Sql(const QString& sentencias, const QString& base) {
    // Without a server, the setup failure is returned, so a test reports the first cause.
    if (pid_ == 0) return fallo_.isEmpty() ? QStringLiteral("sin servidor") : fallo_;
    try {
        platform::db::ConexionOdbc c(Raiz(puerto_, base), QStringLiteral("MariaDB de prueba"), 60);
        // The first statement that reports an error stops the batch and is quoted, cut to 200
        // characters.
        for (const QString& s : platform::db::DividirLote(sentencias)) {
            c.Ejecutar(s);
            if (c.Errors().Count() > 0)
                return QStringLiteral("%1 (%2)").arg(c.Errors().Item(0).Description, s.left(200));
        }
    } catch (const platform::runtime::ErrorSistema& e) {
        return e.Descripcion;
    }
    return {};
}

// Gives the client's exit code, or -1 when there is no server or the client did not finish
// normally within 60 s. salida gets the merged output plus any QProcess error.
int ServidorMariaDb::Cliente(const QString& base, const QByteArray& entrada, QString* salida) {
    if (pid_ == 0) {
        if (salida) *salida = fallo_;
        return -1;
    }
    QProcess cliente;
    cliente.setProcessChannelMode(QProcess::MergedChannels);
    cliente.start(QStringLiteral("/usr/bin/mariadb"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
                   QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=%1").arg(puerto_),
                   QStringLiteral("--user=root"), base});
    cliente.write(entrada);
    cliente.closeWriteChannel();
    const bool termino = cliente.waitForFinished(60000);
    if (salida)
        *salida = QString::fromUtf8(cliente.readAll()) +
                  (cliente.error() == QProcess::UnknownError ? QString() : cliente.errorString());
    return termino && cliente.exitStatus() == QProcess::NormalExit ? cliente.exitCode() : -1;
}

QString ServidorMariaDb::CrearBase(const QString& nombre, const QString& esquema) {
    if (!Listo()) return fallo_;
    // nombre is placed in the SQL unquoted, so it has to be a plain identifier.
    if (const QString e = Sql(QStringLiteral("DROP DATABASE IF EXISTS %1;CREATE DATABASE %1").arg(nombre)); !e.isEmpty())
        return e;
    // RUTA_FUENTES is fixed at build time; esquema selects a file in its schema/mariadb folder.
    QFile f(QStringLiteral(RUTA_FUENTES "/schema/mariadb/%1.sql").arg(esquema));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("no se puede leer ") + f.fileName();
    // Read and sent as the server's own client does, like recepcion-sql.
    const platform::db::Guion guion = platform::db::LeerGuion(QString::fromUtf8(f.readAll()));
    if (!guion.error.isEmpty()) return guion.error;
    try {
        platform::db::ConexionOdbc c(Raiz(puerto_, nombre), QStringLiteral("MariaDB de prueba"),
                                     60);
        // The pieces are sent as written, in the server's own dialect.
        c.SetDialectoPropio(true);
        for (const platform::db::PiezaGuion& p : guion.piezas) {
            c.Ejecutar(p.texto);
            // An error names the script line where the failing piece starts.
            if (c.Errors().Count() > 0)
                return QStringLiteral("%1 (línea %2)")
                    .arg(c.Errors().Item(0).Description)
                    .arg(p.linea);
        }
    } catch (const platform::runtime::ErrorSistema& e) {
        return e.Descripcion;
    }
    return {};
}

}  // namespace pruebas
