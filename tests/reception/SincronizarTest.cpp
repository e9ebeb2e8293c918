// The synchroniser run before each account's import, with plain commands in
// place of a real one: where its command may come from, which accounts it
// runs for, arguments, failures and the import that follows.
#include "reception/Sincronizar.h"

#include "common/Configuracion.h"
#include "common/ConfiguracionLocal.h"
#include "common/ReportarError.h"
#include "common/Contexto.h"
#include "platform/db/Recordset.h"
#include "reception/LeerOutlook.h"
#include "BasePrueba.h"
#include "BuzonPrueba.h"
#include "VistaPrueba.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

using namespace reception;

// Each case runs one command line and account through ArgumentosSincronizar and compares the
// argument list. Placeholders are replaced inside whatever word they sit in. The account's text
// becomes part of one argument with no shell meaning, whatever spaces, quotes, semicolons or
// substitutions it holds.
TEST(ArgumentosSincronizar, MarcadoresDentroDeCadaArgumento) {
    // A mail root with spaces, to show that the whole path lands inside one argument when {correo}
    // is expanded.
    const QString raiz = QStringLiteral("/home/ana/Mail con blancos");
    struct Caso {
        QString linea, cuenta;
        QStringList esperado;
    };
    // In case three the double quotes group {correo}/{cuenta} into one word, so the root and the
    // account with quotes and a semicolon become the single second argument. In case four a
    // {correo} inside the account stays as typed, so inserted text is not expanded again. A blank
    // line gives an empty list.
    const Caso casos[] = {
        {QStringLiteral("mbsync -c /home/ana/.mbsyncrc {cuenta}"), QStringLiteral("ventas@demo.test"),
         {QStringLiteral("mbsync"), QStringLiteral("-c"), QStringLiteral("/home/ana/.mbsyncrc"),
          QStringLiteral("ventas@demo.test")}},
        {QStringLiteral("sync {cuenta}"), QStringLiteral("o'brien y cía@demo.test"),
         {QStringLiteral("sync"), QStringLiteral("o'brien y cía@demo.test")}},
        {QStringLiteral("sync \"{correo}/{cuenta}\" x"), QStringLiteral("a \"b\"; rm -rf ~"),
         {QStringLiteral("sync"), raiz + QStringLiteral("/a \"b\"; rm -rf ~"), QStringLiteral("x")}},
        {QStringLiteral("sync --canal={cuenta}"), QStringLiteral("$(id)`id`{correo}"),
         {QStringLiteral("sync"), QStringLiteral("--canal=$(id)`id`{correo}")}},
        {QStringLiteral("  "), QStringLiteral("x"), {}},
    };
    // The line is streamed so that a failure names its case.
    for (const Caso& c : casos)
        EXPECT_EQ(ArgumentosSincronizar(c.linea, c.cuenta, raiz), c.esperado) << c.linea.toStdString();
}

namespace {
// Fixture for Sincronizar and the import around it. Members are built in declaration order, so
// cuenta must stay above bandeja, which reads it, and dir from the base class exists before any
// path is built from it.
class Sincronizacion : public pruebas::BasePrueba {
protected:
    // The mail store inside the test folder; bandeja writes to the same path, so the import and
    // {correo} both point at it.
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    // The commands run in HOME: the test's folder, not the user's.
    pruebas::VariableEntorno inicio{"HOME", dir.path()};
    // What the child must never see.
    pruebas::VariableEntorno parametros{"RECEPCION_PARAMETROS",
                                        QStringLiteral("@Password=secreta")};
    // An account with an apostrophe, spaces and a non-ASCII letter, so any splitting or quoting of
    // it would show.
    QString cuenta = QStringLiteral("o'brien y cía@demo.test");
    pruebas::BuzonPrueba bandeja{dir.filePath(QStringLiteral("correo")), cuenta};
    pruebas::VistaPrueba vista;

    // The base SetUp runs first because dir and prompts come from it. The configuration table name
    // and a connected database must be set before Fijar, Filas or the import touch them.
    void SetUp() override {
        BasePrueba::SetUp();
        prompts->OkTrasAccion(nullptr);
        QDir().mkpath(dir.filePath(QStringLiteral("adjuntos")));
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        common::Datos().SetBaseDeDatos(QStringLiteral("GESTION"));
        common::Datos().Conectar(false, 3, QString(), true, true);
        common::Contexto().UsuarioLogeado = QStringLiteral("ANA");
        // The window stub lists the test account and gives an attachment folder that exists.
        vista.cuentas = cuenta;
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
    }

    // Stores a value in the configuration table, as a database-held setting would be; Configurar
    // writes the file that the cases below expect to be read instead.
    void Fijar(const QString& clave, const QString& valor) {
        common::GrabaDfg(clave, valor, QString(), false, QStringLiteral("DATOS"), true);
    }
    // The user's recepcion.conf, as README tells to write it.
    void Configurar(const QString& texto, mode_t modo = 0600) {
        const QString ruta = common::RutaConfiguracionLocal();
        QDir().mkpath(QFileInfo(ruta).path());
        pruebas::EscribirArchivo(ruta, texto.toUtf8());
        // The mode is set after writing, so the file ends with exactly the mode asked for,
        // whatever the umask. An ASSERT here only leaves this helper, so the calling test goes on
        // after a failed chmod.
        ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), modo), 0);
    }
    // Writes a general [sincronizar] section, and adds espera only when it is positive. For
    // example, Comando("/bin/sleep 30", 1) writes comando = /bin/sleep 30 and espera = 1, which
    // the failure tests see as a one-second limit.
    void Comando(const QString& linea, int espera = 0) {
        Configurar(
            QStringLiteral("[sincronizar]\ncomando = ") + linea +
            (espera > 0 ? QStringLiteral("\nespera = %1\n").arg(espera) : QStringLiteral("\n")));
    }
    // Runs the import for the test account; the synchroniser runs inside it before the store is
    // read. fd and fh start empty and are not read afterwards.
    void Importar() {
        QString fd, fh;
        LeerOutlook(vista, cuenta, vista.adjuntos, fd, fh);
    }
    // The number of imported rows; each message added to bandeja becomes one row once it is
    // imported.
    long Filas() {
        platform::db::Recordset rs;
        common::Datos().AbrirRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM V_MA_EMAILMOV"), rs);
        return rs.Fields(QStringLiteral("N")).Value().toLongLong();
    }
    // The lines of the error log. A missing file means no line was written, and empty parts are
    // dropped so the final newline is not counted as a line.
    QStringList LineasLog() {
        QFile f(dir.filePath(QStringLiteral("temp/CVERR.LOG")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};
}  // namespace

TEST_F(Sincronizacion, ElComandoRecibeLaCuentaComoUnSoloArgumento) {
    // The script writes its argument count and first two arguments to $0.salida. $0 is the
    // script's own path, so that file is salida.
    const QString guion = dir.filePath(QStringLiteral("sincronizar.sh"));
    const QString salida = guion + QStringLiteral(".salida");
    {
        // Scoped so the QFile is closed, with its contents written, before the script is run.
        QFile g(guion);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > \"$0.salida\"\n");
        g.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // {cuenta} becomes the whole account, spaces and all, and {correo} becomes the store path, so
    // the expected record is 2|account|store.
    Comando(guion + QStringLiteral(" {cuenta} {correo}"));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("uno"), QStringLiteral("a@b.test"), QStringLiteral("x")),
                    pruebas::MomentoFijo().addSecs(-60));
    Importar();
    QFile f(salida);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << LineasLog().join(u'\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("2|") + cuenta + u'|' + dir.filePath(QStringLiteral("correo")));
    // The store's message is still imported after the synchroniser, and a success writes nothing
    // to the log.
    EXPECT_EQ(Filas(), 1);
    EXPECT_TRUE(LineasLog().isEmpty());
}

// Where the command may come from and which accounts it runs for. The
// command dumps its environment into a marker file: the marker says it
// ran, its content what it was given. A refusal is one line per process.
TEST_F(Sincronizacion, DeDondeSaleElComandoYParaQueCuentas) {
    // Written only by the command from the configuration file.
    const QString marcador = dir.filePath(QStringLiteral("ejecutado"));
    // Written only if a command taken from the database ran; no case may create it.
    const QString marcadorBase = dir.filePath(QStringLiteral("ejecutado-desde-la-base"));
    // The command line is split without a shell: double quotes group, single ones are plain.
    const QString volcar = QStringLiteral("/bin/sh -c \"env > $0\" \"%1\"");
    // A valid file with the dumping command under [sincronizar]. volcar.arg puts the marker after
    // the -c script, where sh makes it $0, so env is written to the marker.
    const QString bueno =
        QStringLiteral("[sincronizar]\ncomando = ") + volcar.arg(marcador) + u'\n';
    // A well-formed file elsewhere for the symbolic-link case to point at, so the refusal there is
    // about the link and not about the content.
    const QString otroArchivo = dir.filePath(QStringLiteral("otro.conf"));
    pruebas::EscribirArchivo(otroArchivo, bueno.toUtf8());
    ::chmod(QFile::encodeName(otroArchivo).constData(), 0600);
    const QString ruta = common::RutaConfiguracionLocal();
    // One case: how to prepare the file or database, whether the command runs, which log text is
    // expected, and what Sincronizar returns.
    struct Caso {
        const char* nombre;
        QString cuenta;
        std::function<void()> preparar;
        bool ejecuta;
        QString log;           // the one line's part; empty: no line
        bool devuelve = true;  // false only when something was refused
    };
    const QString ventas = QStringLiteral("ventas@demo.test");
    // Modes 0600 and 0644 run the command; 0664 and 0666, writable by group or others, are
    // refused. Account names that start with '-' or hold '/', '..' or a control character are
    // refused, and the newline shows in the log as \x0a. An empty comando in a per-account section
    // whose name differs only in letter case still turns that account off, without a line and
    // returning true.
    const Caso casos[] = {
        {"archivo 0600", ventas, [&] { Configurar(bueno); }, true, QString()},
        {"archivo 0644", ventas, [&] { Configurar(bueno, 0644); }, true, QString()},
        {"valor en la base, sin archivo", ventas,
         [&] {
             // With database values alone, nothing runs. One line says where the setting is now
             // configured, and the call still returns true.
             Fijar(QStringLiteral("EMAIL_SINCRONIZAR"), volcar.arg(marcadorBase));
             Fijar(QStringLiteral("EMAIL_SINCRONIZAR_ESPERA"), QStringLiteral("5"));
         },
         false,
         QStringLiteral(
             "Se ignora EMAIL_SINCRONIZAR y EMAIL_SINCRONIZAR_ESPERA de TA_CONFIGURACION: el "
             "sincronizador ya no se toma de la base de datos, se configura en ") +
             ruta},
        {"valor en la base y archivo", ventas,
         [&] {
             // With a database value beside a valid file, the file's command runs and only
             // EMAIL_SINCRONIZAR is named as ignored.
             Fijar(QStringLiteral("EMAIL_SINCRONIZAR"), volcar.arg(marcadorBase));
             Configurar(bueno);
         },
         true, QStringLiteral("Se ignora EMAIL_SINCRONIZAR de TA_CONFIGURACION")},
        {"archivo 0664", ventas, [&] { Configurar(bueno, 0664); }, false,
         ruta + QStringLiteral(": otros usuarios pueden escribirlo (modo 0664)"), false},
        {"archivo 0666", ventas, [&] { Configurar(bueno, 0666); }, false,
         ruta + QStringLiteral(": otros usuarios pueden escribirlo (modo 0666)"), false},
        {"archivo de otro usuario", ventas,
         [&] {
             Configurar(bueno);
             // Giving the file to another id needs root; the loop skips this case otherwise.
             ASSERT_EQ(::chown(QFile::encodeName(ruta).constData(), 65534, 65534), 0);
         },
         false, ruta + QStringLiteral(": pertenece a otro usuario"), false},
        {"enlace simbólico", ventas,
         [&] {
             QDir().mkpath(QFileInfo(ruta).path());
             // The configuration path becomes a link to the valid file elsewhere.
             QFile::link(otroArchivo, ruta);
         },
         false, ruta + QStringLiteral(": es un enlace simbólico"), false},
        {"cuenta --config=/tmp/x", QStringLiteral("--config=/tmp/x"), [&] { Configurar(bueno); },
         false,
         QStringLiteral("No se sincroniza la cuenta --config=/tmp/x: el nombre empieza por «-»"),
         false},
        {"cuenta -v", QStringLiteral("-v"), [&] { Configurar(bueno); }, false,
         QStringLiteral("No se sincroniza la cuenta -v: el nombre empieza por «-»"), false},
        {"cuenta a/b", QStringLiteral("a/b"), [&] { Configurar(bueno); }, false,
         QStringLiteral("No se sincroniza la cuenta a/b: el nombre contiene «/»"), false},
        {"cuenta ..", QStringLiteral(".."), [&] { Configurar(bueno); }, false,
         QStringLiteral("No se sincroniza la cuenta ..: el nombre contiene «..»"), false},
        {"cuenta con salto de línea", QStringLiteral("ventas\n@demo.test"),
         [&] { Configurar(bueno); }, false,
         QStringLiteral("No se sincroniza la cuenta ventas\\x0a@demo.test: el nombre contiene "
                        "caracteres de control"),
         false},
        // A new account's folder is made for the synchroniser, which would not make it.
        {"cuenta sin carpeta en el almacén", QStringLiteral("nueva@demo.test"),
         [&] { Configurar(bueno); }, true, QString()},
        {"comando vacío para la cuenta", ventas,
         [&] { Configurar(bueno + QStringLiteral("[sincronizar VENTAS@demo.test]\ncomando =\n")); },
         false, QString()},
        {"comando propio de la cuenta", ventas,
         [&] {
             // The general command does not exist, so the marker proves that the per-account
             // section's command is the one that ran.
             Configurar(QStringLiteral(
                            "[sincronizar]\ncomando = /no/existe\n[sincronizar ventas@demo.test]\n"
                            "comando = ") +
                        volcar.arg(marcador) + u'\n');
         },
         true, QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (QByteArray(c.nombre) == "archivo de otro usuario" && ::geteuid() != 0) {
            // Only root can give a file away.
            std::cout << "[ OMITIDO ] " << c.nombre << ": las pruebas no corren como root\n";
            continue;
        }
        // Each case starts with no marker, file, log or EMAIL_SINC% row, and with the notices
        // already given forgotten, so a notice from an earlier case cannot hide this case's line.
        QFile::remove(marcador);
        QFile::remove(marcadorBase);
        QFile::remove(ruta);
        QFile::remove(dir.filePath(QStringLiteral("temp/CVERR.LOG")));
        common::Datos().EjecutarSQL(
            QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE Clave LIKE 'EMAIL_SINC%'"));
        common::OlvidarAvisosDados();
        // Every account has its store folder but the one whose case is its absence.
        if (!c.cuenta.contains(u'/') && c.cuenta != QLatin1String("..") &&
            !c.cuenta.startsWith(QLatin1String("nueva")))
            QDir().mkpath(dir.filePath(QStringLiteral("correo/") + c.cuenta +
                                       QStringLiteral("/Bandeja de entrada")));
        c.preparar();

        // devuelve is false only for refusals; ignored database values still return true.
        EXPECT_EQ(Sincronizar(vista, c.cuenta), c.devuelve);
        EXPECT_EQ(QFile::exists(marcador), c.ejecuta);
        EXPECT_FALSE(QFile::exists(marcadorBase));
        // The next tick: the refusal is not said again.
        Sincronizar(vista, c.cuenta);
        // Read after the second call: exactly one line shows that a notice or refusal is written
        // once, not on every tick.
        const QStringList log = LineasLog();
        if (c.log.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
            EXPECT_TRUE(log[0].contains(c.log)) << log[0].toStdString();
        }
        EXPECT_TRUE(prompts->Preguntas().isEmpty());
        // The environment checks apply only when the command ran and wrote its marker.
        if (!c.ejecuta) continue;
        const QByteArray env = pruebas::LeerArchivo(marcador);
        // RECEPCION_PARAMETROS, set by the fixture, must reach the child neither by its name nor
        // by its value.
        EXPECT_FALSE(env.contains("RECEPCION_PARAMETROS")) << env.toStdString();
        EXPECT_FALSE(env.contains("secreta"));
        // The trailing newline makes this match the whole HOME value, not a longer path that
        // starts with it.
        EXPECT_TRUE(env.contains("HOME=" + QFile::encodeName(dir.path()) + '\n'))
            << env.toStdString();
    }
    // The folder for the account that had none was created by Sincronizar during its case.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("correo/nueva@demo.test"))).isDir());
}

// Each failure: one line in CVERR.LOG, the status label says so, no dialog,
// the store's mail is still imported, and the next import tries again.
TEST_F(Sincronizacion, FallosDejanUnaLineaYSeImportaLoQueHay) {
    // motivo must appear both in the log line and in the window's status lines.
    struct Caso {
        QString linea;
        QString motivo;
        QString ausente;  // what the line must not hold
    };
    // The cases are: a missing program; a reason given on stdout; long output where the first
    // error line and the next are joined with " | " and later lines dropped; a timeout; SASL
    // progress lines skipped before the real error; and output printed before a timeout, which is
    // kept.
    const Caso casos[] = {
        {QStringLiteral("/no/existe/sincronizador {cuenta}"),
         QStringLiteral(
             "no se pudo ejecutar «/no/existe/sincronizador» (no existe o no se puede ejecutar)"),
         {}},
        {QStringLiteral("/bin/sh -c \"echo 'IMAP error: authentication failed'; exit 1\""),
         QStringLiteral("authentication failed"),
         {}},
        // mbsync's first error line is the one that says why; the rest is aftermath.
        {QStringLiteral("/bin/sh -c \"echo; echo 'IMAP error: authentication failed' >&2; "
                        "for i in 1 2 3 4 5 6; do echo ruido $i; done; "
                        "echo 'Error: channel ventas: far side failed'; exit 1\""),
         QStringLiteral(
             "«/bin/sh» terminó con código 1: IMAP error: authentication failed | ruido 1"),
         QStringLiteral("far side failed")},
        {QStringLiteral("/bin/sleep 30"), QStringLiteral("sin respuesta en 1 segundos"), {}},
        // The SASL plug-in's steps come out before mbsync's error and say nothing.
        {QStringLiteral("/bin/sh -c \"echo '[SASL-XOAUTH2] - Requesting token!'; "
                        "echo 'Skipping account ventas, PassCmd exited with status 1' >&2; exit 1\""),
         QStringLiteral("«/bin/sh» terminó con código 1: Skipping account ventas, PassCmd exited with status 1"),
         QStringLiteral("Requesting")},
        // What it said before the time-out.
        {QStringLiteral("/bin/sh -c \"echo 'IMAP error: waiting on the server'; sleep 30\""),
         QStringLiteral("sin respuesta en 1 segundos: IMAP error: waiting on the server"),
         {}},
    };
    // Each case adds one message, so after case n the table must hold n rows; a failure never
    // stops the import.
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linea.toStdString());
        QFile::remove(dir.filePath(QStringLiteral("temp/CVERR.LOG")));
        // A one-second limit cuts short the commands that sleep 30 seconds; the 10-second bound
        // below checks it.
        Comando(c.linea, 1);
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("m%1").arg(++n), QStringLiteral("a@b.test"),
                                              QStringLiteral("x")),
                        pruebas::MomentoFijo().addSecs(-60));
        QElapsedTimer reloj;
        reloj.start();
        Importar();
        EXPECT_LT(reloj.elapsed(), 10000);
        const QStringList log = LineasLog();
        // The log is removed at the start of each case, so there is exactly one line per failure.
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(cuenta)) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(c.motivo)) << log[0].toStdString();
        EXPECT_TRUE(c.ausente.isEmpty() || !log[0].contains(c.ausente)) << log[0].toStdString();
        EXPECT_TRUE(vista.estados.join(u'\n').contains(c.motivo));
        EXPECT_TRUE(prompts->Preguntas().isEmpty());
        EXPECT_EQ(Filas(), n);
    }
    // The next tick runs it again: one more line.
    Importar();
    // The last case's line is still there, so a second line shows the failing command is tried and
    // logged again, unlike refusals.
    EXPECT_EQ(LineasLog().size(), 2);
}

TEST_F(Sincronizacion, CancelarDetieneElComando) {
    Comando(QStringLiteral("/bin/sleep 30"));
    QElapsedTimer reloj;
    reloj.start();
    // The flag is set from the event loop after 300 ms, so it only takes effect if Sincronizar
    // keeps processing events while it waits for the child.
    QTimer::singleShot(300, [this] { vista.cancelar = -1; });
    EXPECT_FALSE(Sincronizar(vista, cuenta));
    // Well under the 30 seconds the command would sleep.
    EXPECT_LT(reloj.elapsed(), 5000);
    ASSERT_EQ(LineasLog().size(), 1);
    EXPECT_TRUE(LineasLog()[0].contains(QStringLiteral("cancelado")));
}

// A command that leaves a grandchild ignoring SIGTERM: after the time-out
// nothing of it is left, in the long-running window or timer mode.
TEST_F(Sincronizacion, NadaQuedaTrasElPlazo) {
    const QString pid = dir.filePath(QStringLiteral("nieto.pid"));
    // The shell ignores SIGTERM, starts a background sleep, writes its pid to $0 (the pid file)
    // and waits, staying alive until it is stopped.
    Comando(QStringLiteral("/bin/sh -c \"trap '' TERM; sleep 300 & echo $! > $0; wait\" \"%1\"")
                .arg(pid),
            1);
    QElapsedTimer reloj;
    reloj.start();
    EXPECT_FALSE(Sincronizar(vista, cuenta));
    // With the one-second limit, returning within six seconds means nothing waited for the
    // 300-second sleep.
    EXPECT_LT(reloj.elapsed(), 6000);
    bool numero = false;
    // The grandchild's pid as written by the shell; a non-number means the script never got that
    // far.
    const qint64 nieto = pruebas::LeerArchivo(pid).trimmed().toLongLong(&numero);
    ASSERT_TRUE(numero);
    // Gone, or a zombie left for init to reap.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(nieto));
    // If the stat file cannot be opened, the process is gone. Otherwise the state letter sits
    // after the last ')' and a space; lastIndexOf is used because the name inside the parentheses
    // may itself hold a ')'. For example, "123 (sleep) Z 1" gives Z.
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray texto = stat.readAll();
        EXPECT_EQ(texto.mid(texto.lastIndexOf(')') + 2, 1), "Z") << texto.toStdString();
    }
    ASSERT_EQ(LineasLog().size(), 1);
    EXPECT_TRUE(LineasLog()[0].contains(QStringLiteral("sin respuesta en 1 segundos")));
}
