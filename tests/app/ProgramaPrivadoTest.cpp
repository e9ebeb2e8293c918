// What the program keeps for its user, run as a user runs it: the modes of
// what it creates under the usual umask 022, a shared temp folder where
// another user planted files and links, and the parameter line (with its
// password) kept out of the arguments that every user sees in ps.
#include "ApoyoPruebas.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");

mode_t Permisos(const QString& ruta) {
    struct stat st{};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 ? st.st_mode & 07777 : 010000;
}

void DeOtroUsuario(const QString& ruta) {
    ASSERT_EQ(::lchown(QFile::encodeName(ruta).constData(), 65534, 65534), 0) << ruta.toStdString();
}

struct Resultado {
    int codigo;
    QString errores;
    QByteArray argumentos;  // /proc/PID/cmdline while it ran, as ps shows it
};

// A user's session in a temporary folder: home, XDG folders, a shared temp
// folder (1777, as /tmp) and a mail store with one account's inbox.
class Puesto : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString casa = dir.filePath(QStringLiteral("casa"));
    QString datos = dir.filePath(QStringLiteral("xdg/recepcion-email"));    // data and application folder
    QString propia = dir.filePath(QStringLiteral("estado/recepcion-email"));  // log and traces
    QString compartida = dir.filePath(QStringLiteral("tmp"));
    QString correo = dir.filePath(QStringLiteral("correo"));
    QString programa = dir.filePath(QStringLiteral("prefijo/bin/recepcion-email"));
    QProcessEnvironment env;

    void SetUp() override {
        // An installed program: its application folder is the data folder.
        QDir().mkpath(dir.filePath(QStringLiteral("prefijo/share/recepcion-email")));
        QDir().mkpath(QFileInfo(programa).path());
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUTA_PROGRAMA), programa));
        for (const QString& c : {casa, compartida, correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur")})
            QDir().mkpath(c);
        ::chmod(QFile::encodeName(compartida).constData(), 01777);
        env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"TEMP", "TMP", "RECEPCION_DATOS", "RECEPCION_PARAMETROS", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), casa);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("estado")));
        env.insert(QStringLiteral("TMPDIR"), compartida);
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
    }

    void Entregar(const QByteArray& mensaje) {
        const QString nombre = QStringLiteral("%1.prueba1.host:2,S").arg(QDateTime::currentSecsSinceEpoch() - 60);
        pruebas::EscribirArchivo(correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur/") + nombre,
                                 mensaje);
    }

    // Runs it under umask 022 and reads its arguments as ps would, at once.
    Resultado Correr(const QStringList& args, const QString& ejecutable = QString()) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([] {
            ::umask(022);
            ::setsid();  // no terminal: nothing can be asked on one
        });
        p.start(ejecutable.isEmpty() ? programa : ejecutable, args);
        QByteArray argumentos;
        if (p.waitForStarted(10000)) {
            // Held still while they are read: a short run may otherwise be
            // over, and an ended process shows no arguments.
            const pid_t hijo = pid_t(p.processId());
            ::kill(hijo, SIGSTOP);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(hijo));
            if (cmdline.open(QIODevice::ReadOnly)) argumentos = cmdline.readAll();
            ::kill(hijo, SIGCONT);
        }
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()), argumentos};
    }
    Resultado Recibir(const QStringList& mas = {}) {
        return Correr(QStringList{QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta} + mas);
    }
};

}  // namespace

TEST_F(Puesto, TodoLoQueCreaEsSoloDelUsuario) {
    Entregar("From: a@x.test\r\nSubject: con adjunto\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nhola\r\n"
             "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\nuno\r\n--B--\r\n");
    // A new database is announced in the log, so the run writes one.
    const Resultado r = Recibir({QStringLiteral("@DbName=GESTION;@Usuario=ANA;")});
    ASSERT_EQ(r.codigo, 0) << r.errores.toStdString();

    EXPECT_EQ(Permisos(datos), 0700u);
    for (const char* base : {"GESTION.db", "estado.db"}) EXPECT_EQ(Permisos(datos + QLatin1Char('/') + QString::fromLatin1(base)), 0600u) << base;
    for (const QString& a : QDir(datos).entryList({QStringLiteral("*.db*")}, QDir::Files))
        EXPECT_EQ(Permisos(datos + QLatin1Char('/') + a), 0600u) << a.toStdString();
    // The default attachments folder is inside the data folder, private through it.
    QDirIterator adjuntos(datos + QStringLiteral("/EMAIL/ADJUNTOS"), {QStringLiteral("a.txt")}, QDir::Files,
                          QDirIterator::Subdirectories);
    ASSERT_TRUE(adjuntos.hasNext());
    EXPECT_EQ(pruebas::LeerArchivo(adjuntos.next()).trimmed(), QByteArray("uno"));

    EXPECT_EQ(Permisos(propia), 0700u);
    EXPECT_EQ(Permisos(propia + QStringLiteral("/CVERR.LOG")), 0600u);
    EXPECT_TRUE(pruebas::LeerArchivo(propia + QStringLiteral("/CVERR.LOG")).contains("Base de datos integrada nueva"));
    EXPECT_EQ(Permisos(propia + QStringLiteral("/trazas")), 0700u);
    const QStringList trazas = QDir(propia + QStringLiteral("/trazas")).entryList(QDir::Files);
    ASSERT_FALSE(trazas.isEmpty());
    for (const QString& t : trazas) EXPECT_EQ(Permisos(propia + QStringLiteral("/trazas/") + t), 0600u) << t.toStdString();
    // Nothing at a fixed name in the shared temp folder.
    EXPECT_EQ(QDir(compartida).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Another user got there first: a log and a trace folder of theirs, and links
// at the names the program writes, pointing at the user's own state.
TEST_F(Puesto, LoQueOtroUsuarioDejoEnElTemporalCompartidoNoSeToca) {
    if (::geteuid() != 0) GTEST_SKIP() << "poner archivos de otro usuario necesita root";
    const QString victima = casa + QStringLiteral("/estado.db");
    pruebas::EscribirArchivo(victima, "del usuario");
    const QString log = compartida + QStringLiteral("/CVERR.LOG");
    const QString trazas = compartida + QStringLiteral("/recepcion-email");
    const struct {
        const char* que;
        bool conTemp;  // TEMP and TMP name the shared folder
        std::function<void()> poner;
    } casos[] = {
        {"sin TEMP: el temporal compartido ni se mira", false,
         [&] {
             pruebas::EscribirArchivo(log, "ajeno\n");
             DeOtroUsuario(log);
         }},
        {"con TEMP: un log que es un enlace", true, [&] { QFile::link(victima, log); }},
        {"con TEMP: un log de otro usuario", true,
         [&] {
             pruebas::EscribirArchivo(log, "ajeno\n");
             DeOtroUsuario(log);
         }},
    };
    for (const auto& c : casos) {
        QDir(compartida).removeRecursively();
        QDir(propia).removeRecursively();
        QDir().mkpath(compartida);
        ::chmod(QFile::encodeName(compartida).constData(), 01777);
        c.poner();
        // The trace folder: another user's, writable by all, full of links at
        // every name a trace of this hour could take.
        QDir().mkdir(trazas);
        ::chmod(QFile::encodeName(trazas).constData(), 0777);
        const QDateTime ahora = QDateTime::currentDateTime();
        for (int s = -5; s < 120; ++s)
            QFile::link(victima, trazas + QLatin1Char('/') + ahora.addSecs(s).toString(QStringLiteral("HHmmss")) + QStringLiteral(".txt"));
        DeOtroUsuario(trazas);
        const QStringList plantados = pruebas::ArchivosBajo(compartida);
        if (c.conTemp) {
            env.insert(QStringLiteral("TEMP"), compartida);
            env.insert(QStringLiteral("TMP"), compartida);
        } else {
            env.remove(QStringLiteral("TEMP"));
            env.remove(QStringLiteral("TMP"));
        }
        Entregar("From: a@x.test\r\nSubject: hola\r\n\r\ncuerpo\r\n");
        const Resultado r = Recibir({QStringLiteral("@DbName=GESTION;@Usuario=ANA;")});
        EXPECT_EQ(r.codigo, 0) << c.que << "\n" << r.errores.toStdString();

        EXPECT_EQ(pruebas::LeerArchivo(victima), QByteArray("del usuario")) << c.que;
        EXPECT_EQ(pruebas::ArchivosBajo(compartida), plantados) << c.que;
        if (!QFileInfo(log).isSymLink()) {
            EXPECT_EQ(pruebas::LeerArchivo(log), QByteArray("ajeno\n")) << c.que;
        }
        // Its own files instead, each refusal said once on stderr.
        EXPECT_FALSE(QDir(propia + QStringLiteral("/trazas")).entryList(QDir::Files).isEmpty()) << c.que;
        if (c.conTemp) {
            EXPECT_TRUE(pruebas::LeerArchivo(propia + QStringLiteral("/CVERR.LOG")).contains("Base de datos integrada nueva"))
                << c.que << "\n" << r.errores.toStdString();
            EXPECT_EQ(r.errores.count(QStringLiteral("no se escribe en ") + log), 1) << r.errores.toStdString();
            EXPECT_EQ(r.errores.count(QStringLiteral("no se usa la carpeta de trazas ")), 1) << r.errores.toStdString();
        }
        QDir(datos).removeRecursively();  // a new database again, so the log has its line
    }
}

// The parameter line from a file only the user can read, from the
// environment, or from the arguments with a warning; a file others can read
// is refused before anything is opened.
TEST_F(Puesto, LaLineaDeParametrosFueraDeLosArgumentos) {
    const QString archivo = dir.filePath(QStringLiteral("parametros"));
    const QByteArray linea = "@DbName=DEARCHIVO;@Usuario=ANA;@Password=secreta;\n";
    const QString conArchivo = QStringLiteral("--parametros-archivo");
    struct Caso {
        const char* que;
        std::function<void()> antes;
        QStringList args;
        int codigo;
        const char* enErrores;
    };
    const auto archivoCon = [&](mode_t modo, bool ajeno = false) {
        return [=] {
            QFile::remove(archivo);
            pruebas::EscribirArchivo(archivo, linea);
            ::chmod(QFile::encodeName(archivo).constData(), modo);
            if (ajeno) DeOtroUsuario(archivo);
        };
    };
    std::vector<Caso> casos{
        {"archivo 0600", archivoCon(0600), {conArchivo, archivo}, 0, "base de datos DEARCHIVO"},
        {"archivo 0644", archivoCon(0644), {conArchivo, archivo}, 2, "otros usuarios pueden leerlo o escribirlo (permisos 644"},
        {"archivo 0660", archivoCon(0660), {conArchivo, archivo}, 2, "permisos 660"},
        {"una carpeta", [&] { QFile::remove(archivo); QDir().mkdir(archivo); }, {conArchivo, archivo}, 2, "no es un archivo normal"},
        {"no existe", [&] { QDir().rmdir(archivo); }, {conArchivo, archivo}, 2, "no existe el archivo"},
        {"archivo y línea a la vez", archivoCon(0600), {conArchivo, archivo, QStringLiteral("@DbName=X;")}, 2, "no en los dos"},
        {"en el entorno", [&] { env.insert(QStringLiteral("RECEPCION_PARAMETROS"), QString::fromUtf8(linea.trimmed())); }, {}, 0,
         "base de datos DEARCHIVO"},
        {"en los argumentos, con aviso", [&] { env.remove(QStringLiteral("RECEPCION_PARAMETROS")); },
         {QString::fromUtf8(linea.trimmed())}, 0, "Aviso: la contraseña de la línea de parámetros está en los argumentos"},
    };
    if (::geteuid() == 0)
        casos.push_back({"archivo 0600 de otro usuario", archivoCon(0600, true), {conArchivo, archivo}, 2,
                         "no es del usuario que ejecuta el programa"});
    for (const Caso& c : casos) {
        c.antes();
        const Resultado r = Recibir(c.args);
        EXPECT_EQ(r.codigo, c.codigo) << c.que << "\n" << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(c.enErrores))) << c.que << "\n" << r.errores.toStdString();
        // Only the case that put it there shows the password to ps.
        if (c.args.contains(QString::fromUtf8(linea.trimmed()))) continue;
        EXPECT_FALSE(r.argumentos.contains("secreta")) << c.que;
        EXPECT_FALSE(r.errores.contains(QStringLiteral("Aviso: la contraseña"))) << c.que;
    }
}

// The unit's command line, started as systemd starts it: the parameter line
// from the environment file, never among the arguments ps shows.
TEST_F(Puesto, LaLineaDeOrdenesDelServicioNoLlevaLaContrasena) {
    const QString unidad = QString::fromUtf8(pruebas::LeerArchivo(QStringLiteral(RUTA_FUENTES "/dist/recepcion-email@.service.in")));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^ExecStart=(.*)$"), QRegularExpression::MultilineOption).match(unidad);
    ASSERT_TRUE(m.hasMatch());
    // systemd would expand a variable here into the arguments.
    ASSERT_FALSE(m.captured(1).contains(QLatin1Char('$'))) << m.captured(1).toStdString();
    QStringList orden = m.captured(1).replace(QStringLiteral("%i"), Cuenta).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(orden.takeFirst(), QStringLiteral("@RUTA_PROGRAMA@"));
    env.insert(QStringLiteral("RECEPCION_PARAMETROS"), QStringLiteral("@DbName=SERVICIO;@Usuario=ANA;@Password=secreta;"));

    // A run that ended before the test could even stop it is run again.
    Resultado r{};
    for (int intento = 0; intento < 5 && r.argumentos.isEmpty(); ++intento) r = Correr(orden);
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(QStringLiteral("base de datos SERVICIO"))) << r.errores.toStdString();
    ASSERT_FALSE(r.argumentos.isEmpty());
    EXPECT_EQ(r.argumentos, (programa + QStringLiteral("\n--desatendido\n--recibir\n") + Cuenta + QLatin1Char('\n')).toUtf8().replace('\n', '\0'));
    EXPECT_FALSE(r.errores.contains(QStringLiteral("Aviso: la contraseña")));
}

// recepcion-sql: a password in the arguments works with a warning; the
// environment needs none; asking with no terminal says where else to put it.
TEST_F(Puesto, LaContrasenaDeRecepcionSql) {
    env.insert(QStringLiteral("RECEPCION_DATOS"), datos);
    const QStringList consulta{QStringLiteral("--crear"), QStringLiteral("GESTION"), QStringLiteral("-e"), QStringLiteral("SELECT 1 AS x")};
    const struct {
        const char* que;
        QStringList antes;
        const char* password;  // RECEPCION_PASSWORD
        int codigo;
        const char* enErrores;
    } casos[] = {
        {"en los argumentos", {QStringLiteral("--password"), QStringLiteral("secreta")}, nullptr, 0, "Aviso: la contraseña está en los argumentos"},
        {"en el entorno", {}, "secreta", 0, ""},
        {"pedida sin terminal", {QStringLiteral("--pedir-password")}, nullptr, 2, "No hay un terminal donde pedir la contraseña"},
        {"pedida y dada a la vez", {QStringLiteral("--pedir-password"), QStringLiteral("--password"), QStringLiteral("x")}, nullptr, 2, "no van juntas"},
    };
    for (const auto& c : casos) {
        if (c.password) env.insert(QStringLiteral("RECEPCION_PASSWORD"), QString::fromLatin1(c.password));
        else env.remove(QStringLiteral("RECEPCION_PASSWORD"));
        const Resultado r = Correr(c.antes + consulta, QStringLiteral(RUTA_SQL));
        EXPECT_EQ(r.codigo, c.codigo) << c.que << "\n" << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(c.enErrores))) << c.que << "\n" << r.errores.toStdString();
        if (c.codigo == 0) {
            EXPECT_EQ(r.errores.contains(QStringLiteral("Aviso")), *c.enErrores != '\0') << c.que;
        }
    }
}
