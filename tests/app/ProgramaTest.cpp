// The program as a user runs it: options, exit status, the unattended import.
#include "ApoyoPruebas.h"

#include "platform/mail/Aplicacion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Outcome of one child run: codigo is the exit code, or -1 when the process did not end normally
// (a crash), so a crash never matches an expected 0 to 3; salida and errores are the whole stdout
// and stderr, decoded as UTF-8.
struct Resultado {
    int codigo;
    QString salida;
    QString errores;
};

// Without pantalla the run has no display at all, as under a timer or cron.
Resultado Ejecutar(const QString& programa, const QStringList& argumentos, const QString& datos,
                   const QString& correo, bool pantalla = true) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start its GUI side without a real display, so a run
    // with pantalla left on still works on a headless test machine.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // This also removes the offscreen setting inserted just above, so the child sees no Qt
    // platform and no X11 or Wayland display at all.
    if (!pantalla)
        for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(v));
    // The data and mail folders are handed to the child only through these variables, so every
    // child started with the same fixture works on the same files.
    env.insert(QStringLiteral("RECEPCION_DATOS"), datos);
    env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
    // CVERR.LOG and the traces: beside the data, private to the test.
    env.insert(QStringLiteral("TEMP"), QFileInfo(datos).path());
    env.insert(QStringLiteral("TMP"), QFileInfo(datos).path());
    p.setProcessEnvironment(env);
    p.start(programa, argumentos);
    p.waitForFinished(60000);
    // The -1 comes from the exit-status check, because a crashed process still reports some exit
    // code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Each test gets a fresh QTemporaryDir. dir must stay declared before datos and correo, because
// their initialisers call dir.filePath and members are initialised in declaration order. Neither
// folder is created here: the program or the helpers make them.
class Programa : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString datos = dir.filePath(QStringLiteral("datos"));
    QString correo = dir.filePath(QStringLiteral("correo"));
    Resultado Recepcion(const QStringList& args, bool pantalla = true) {
        // RUTA_PROGRAMA is a build-time macro holding the path of the program under test. datos is
        // read at call time, so a test that reassigns it changes where later runs keep their data.
        return Ejecutar(QStringLiteral(RUTA_PROGRAMA), args, datos, correo, pantalla);
    }
    // One message in the account's inbox, delivered a minute ago.
    void Entregar(const QString& cuenta, const QByteArray& mensaje, const QString& unico = QStringLiteral("prueba1")) {
        // Maildir layout: account folder, then the inbox, then cur for messages already seen.
        const QString bandeja = correo + QLatin1Char('/') + cuenta + QStringLiteral("/Bandeja de entrada/cur");
        QDir().mkpath(bandeja);
        // Maildir file name: delivery time in seconds, a unique part and the ":2,S" info suffix
        // marking the message seen. For example, at 1000060 seconds it gives
        // "1000000.prueba1.host:2,S". Two deliveries in one test need different unico values, or
        // within the same second the second file overwrites the first.
        const QString nombre = QStringLiteral("%1.%2.host:2,S").arg(QDateTime::currentSecsSinceEpoch() - 60).arg(unico);
        pruebas::EscribirArchivo(bandeja + QLatin1Char('/') + nombre, mensaje);
    }
    // Runs the companion SQL tool on the GESTION database and returns only stdout: header line,
    // then tab-separated rows. Exit code and stderr are dropped, so a failed query shows up as a
    // mismatched string.
    QString Filas(const QString& sql) {
        return Ejecutar(QStringLiteral(RUTA_SQL), {QStringLiteral("GESTION"), QStringLiteral("-e"), sql}, datos, correo)
            .salida;
    }
};

}  // namespace

TEST_F(Programa, AyudaEnCastellano) {
    const Resultado r = Recepcion({QStringLiteral("--help")});
    EXPECT_EQ(r.codigo, 0);
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Uso: recepcion-email")));
    // An unknown option must not exit 0; only "non-zero" is checked here, while the exit-status
    // test pins the value 2 for a missing value.
    EXPECT_NE(Recepcion({QStringLiteral("--no-existe")}).codigo, 0);
}

TEST_F(Programa, RecibirImportaYTerminaConCero) {
    const QString bandeja = correo + QStringLiteral("/ventas@x.test/Bandeja de entrada/cur");
    QDir().mkpath(bandeja);
    // Same file name that Entregar would build, written out by hand.
    const QString nombre = QStringLiteral("%1.prueba1.host:2,S").arg(QDateTime::currentSecsSinceEpoch() - 60);
    pruebas::EscribirArchivo(bandeja + QLatin1Char('/') + nombre,
                             "From: a@x.test\r\nSubject: hola\r\n\r\ncuerpo\r\n");
    const QStringList args{QStringLiteral("--desatendido"), QStringLiteral("--recibir"), QStringLiteral("ventas@x.test"),
                           QStringLiteral("@Server=;@DbName=GESTION;@Usuario=ANA;@Password=;")};
    const Resultado r = Recepcion(args);
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    const Resultado filas = Ejecutar(QStringLiteral(RUTA_SQL),
                                     {QStringLiteral("GESTION"), QStringLiteral("-e"),
                                      QStringLiteral("SELECT ASUNTO, USUARIO, CuentaEmail FROM V_MA_EMAILMOV")},
                                     datos, correo);
    // Expected output: one header row and one row per imported message, with the account taken
    // from the mailbox folder name.
    EXPECT_EQ(filas.salida, QStringLiteral("ASUNTO\tUSUARIO\tCuentaEmail\nhola\tANA\tventas@x.test\n"));
    // Run again: nothing new, still 0.
    EXPECT_EQ(Recepcion(args).codigo, 0);
}

TEST_F(Programa, SinConexionTerminaConError) {
    // The data folder cannot be created: its parent is a file.
    pruebas::EscribirArchivo(dir.filePath(QStringLiteral("archivo")), "x");
    // Reassigned after fixture construction, so only the runs that follow use the path whose
    // parent is a regular file.
    datos = dir.filePath(QStringLiteral("archivo/datos"));
    const Resultado r = Recepcion({QStringLiteral("--desatendido"), QStringLiteral("--recibir"), QStringLiteral("x"),
                                   QStringLiteral("@DbName=GESTION;")});
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("No se pudo conectar con la base de datos GESTION"))) << r.errores.toStdString();
}

TEST_F(Programa, SinPantallaLaRecepcionDesatendidaFuncionaYLaVentanaNo) {
    Entregar(QStringLiteral("ventas@x.test"), "From: a@x.test\r\nSubject: sin pantalla\r\n\r\ncuerpo\r\n");
    const Resultado r = Recepcion({QStringLiteral("--desatendido"), QStringLiteral("--recibir"), QStringLiteral("ventas@x.test"),
                                   QStringLiteral("@DbName=GESTION;@Usuario=ANA;")}, false);
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(Filas(QStringLiteral("SELECT ASUNTO FROM V_MA_EMAILMOV")), QStringLiteral("ASUNTO\nsin pantalla\n"));

    // Without --desatendido and --recibir the program wants its window. With no display it must
    // exit 1 and print exactly one line on stderr, with no extra toolkit noise.
    const Resultado ventana = Recepcion({QStringLiteral("@DbName=GESTION;")}, false);
    EXPECT_EQ(ventana.codigo, 1);
    EXPECT_EQ(ventana.errores.count(QLatin1Char('\n')), 1) << ventana.errores.toStdString();
    EXPECT_TRUE(ventana.errores.contains(QStringLiteral("no hay pantalla"))) << ventana.errores.toStdString();
}

TEST_F(Programa, UnaOpcionNoEsElValorDeOtra) {
    // In each case an option that takes a value is followed by another option, for example
    // "--recibir --desatendido". The parser must reject this with code 2 instead of taking the
    // option as the value.
    const QList<QStringList> casos{
        {QStringLiteral("--recibir"), QStringLiteral("--desatendido"), QStringLiteral("@DbName=GESTION;")},
        {QStringLiteral("--desatendido"), QStringLiteral("--datos"), QStringLiteral("--recibir"), QStringLiteral("x")},
        {QStringLiteral("--desatendido"), QStringLiteral("--correo"), QStringLiteral("--datos"), QStringLiteral("x")},
    };
    for (const QStringList& args : casos) {
        const Resultado r = Recepcion(args);
        EXPECT_EQ(r.codigo, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.errores.contains(QStringLiteral("necesita un valor, pero le sigue la opción"))) << r.errores.toStdString();
    }
    // Nothing was opened, so nothing was created.
    EXPECT_FALSE(QFileInfo::exists(datos));
}

TEST_F(Programa, UnaBaseIntegradaNuevaSeAnuncia) {
    // GESTOIN is a database name that does not exist yet, so the first run must create it as an
    // embedded database file.
    const QStringList args{QStringLiteral("--desatendido"), QStringLiteral("--recibir"), QStringLiteral("ventas@x.test"),
                           QStringLiteral("@DbName=GESTOIN;")};
    Entregar(QStringLiteral("ventas@x.test"), "From: a@x.test\r\nSubject: hola\r\n\r\ncuerpo\r\n");
    const Resultado r = Recepcion(args);
    const QString archivo = datos + QStringLiteral("/GESTOIN.db");
    // The notice must appear exactly once on stderr and name the full path of the new .db file.
    EXPECT_EQ(r.errores.count(QStringLiteral("Base de datos integrada nueva: no existía y se ha creado en ") + archivo), 1)
        << r.errores.toStdString();
    // CVERR.LOG lands in TEMP, which Ejecutar set to the parent of datos, the temporary test
    // folder.
    const QString log = QString::fromUtf8(pruebas::LeerArchivo(dir.filePath(QStringLiteral("CVERR.LOG"))));
    EXPECT_TRUE(log.contains(archivo)) << log.toStdString();
    // Once made, it is opened without a word.
    EXPECT_FALSE(Recepcion(args).errores.contains(QStringLiteral("Base de datos integrada nueva: no existía y se ha creado en ") + archivo));
}

TEST_F(Programa, RecepcionSqlSoloAbreUnaBaseQueExiste) {
    const auto sql = [&](const QStringList& args) { return Ejecutar(QStringLiteral(RUTA_SQL), args, datos, correo); };
    for (const char* ayuda : {"-h", "--help"}) {
        const Resultado r = sql({QString::fromLatin1(ayuda)});
        EXPECT_EQ(r.codigo, 0);
        EXPECT_TRUE(r.salida.startsWith(QStringLiteral("Uso: recepcion-sql"))) << r.salida.toStdString();
    }
    // Without --crear, a missing database is an error with code 1 and nothing on stdout, even
    // though the query itself is valid.
    const Resultado falta = sql({QStringLiteral("GESTOIN"), QStringLiteral("-e"), QStringLiteral("select count(*) from V_MA_EMAILMOV")});
    EXPECT_EQ(falta.codigo, 1);
    EXPECT_TRUE(falta.errores.contains(QStringLiteral("no existe"))) << falta.errores.toStdString();
    EXPECT_TRUE(falta.salida.isEmpty());
    // --datos directly followed by another option is an argument error (2), and it is rejected
    // before anything is created.
    EXPECT_EQ(sql({QStringLiteral("--datos"), QStringLiteral("--crear"), QStringLiteral("GESTION")}).codigo, 2);
    EXPECT_FALSE(QFileInfo::exists(datos));  // nothing created, not even the folder

    // With --crear the database and its data folder are made; a count on the empty view prints
    // header "n" and the value 0.
    const Resultado crear = sql({QStringLiteral("--crear"), QStringLiteral("GESTION"), QStringLiteral("-e"), QStringLiteral("SELECT COUNT(*) AS n FROM V_MA_EMAILMOV")});
    EXPECT_EQ(crear.codigo, 0) << crear.errores.toStdString();
    EXPECT_EQ(crear.salida, QStringLiteral("n\n0\n"));
    EXPECT_TRUE(QFileInfo::exists(datos + QStringLiteral("/GESTION.db")));
}

// Timers of several accounts fire together right after boot, on a busy
// machine: a folder or database another program made a moment earlier is
// no failure. Twenty rounds with both cores busy, each on a new user data
// folder of an installed copy (which keeps its folders there, not beside
// itself).
// A statement given by hand says what it changed: an UPDATE of a setting
// whose row a new database does not have yet changes nothing, visibly.
TEST_F(Programa, RecepcionSqlDiceLasFilasCambiadas) {
    const auto sql = [&](const QStringList& args) {
        return Ejecutar(QStringLiteral(RUTA_SQL), args, datos, correo);
    };
    // The same WHERE clause is used by the UPDATE and the SELECT, so both refer to the single row
    // the INSERT adds.
    const QString clave = QStringLiteral(" WHERE Clave = 'ACTUALIZA_OUTLOOK'");
    struct Caso {
        QStringList args;
        QString salida;
    };
    // The cases run in order on one database: the first creates it and updates nothing, the second
    // adds the row, and the third reads it back. "fila" and "filas" follow the count, singular for
    // 1 and plural for 0.
    const Caso casos[] = {
        {{QStringLiteral("--crear"), QStringLiteral("GESTION"), QStringLiteral("-e"),
          QStringLiteral("UPDATE TA_CONFIGURACION SET Valor = 'Ultimo Mes'") + clave},
         QStringLiteral("0 filas cambiadas\n")},
        {{QStringLiteral("GESTION"), QStringLiteral("-e"),
          QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor, ValorAux) VALUES "
                         "('DATOS', 'ACTUALIZA_OUTLOOK', 'Ultimo Mes', '')")},
         QStringLiteral("1 fila cambiada\n")},
        {{QStringLiteral("GESTION"), QStringLiteral("-e"), QStringLiteral("SELECT Valor FROM TA_CONFIGURACION") + clave},
         QStringLiteral("Valor\nUltimo Mes\n")},
    };
    for (const Caso& c : casos) {
        const Resultado r = sql(c.args);
        EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
        EXPECT_EQ(r.salida, c.salida) << c.args.join(u' ').toStdString();
    }
}

TEST_F(Programa, CincoProgramasALaVezSobreUnaCarpetaVacia) {
    QDir().mkpath(correo + QStringLiteral("/ventas@x.test/Bandeja de entrada/cur"));
    const QString prefijo = dir.filePath(QStringLiteral("prefijo"));
    // A bin and share/recepcion-email pair next to each other mimics an installed copy, so the
    // copied program keeps its data under the user data folder rather than beside itself.
    ASSERT_TRUE(QDir().mkpath(prefijo + QStringLiteral("/bin")) &&
                QDir().mkpath(prefijo + QStringLiteral("/share/recepcion-email")));
    const QString programa = prefijo + QStringLiteral("/bin/recepcion-email");
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUTA_PROGRAMA), programa));
    // Two busy-spinning threads load the CPU until fin is set, so the five processes start and
    // overlap under contention.
    std::atomic<bool> fin{false};
    std::vector<std::thread> carga;
    for (int i = 0; i < 2; ++i)
        carga.emplace_back([&fin] {
            while (!fin.load(std::memory_order_relaxed)) {
            }
        });
    for (int ronda = 0; ronda < 20; ++ronda) {
        const QString casa = dir.filePath(QStringLiteral("ronda%1").arg(ronda));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without RECEPCION_DATOS the program falls back to XDG_DATA_HOME/recepcion-email. A new
        // casa each round means all five processes race to create the same empty folder and
        // database.
        env.remove(QStringLiteral("RECEPCION_DATOS"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), casa);
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
        std::vector<std::unique_ptr<QProcess>> procesos;
        // Five processes are started before any is waited on, so they run at the same time.
        for (int i = 0; i < 5; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(programa, {QStringLiteral("--desatendido"), QStringLiteral("--recibir"),
                                QStringLiteral("ventas@x.test"),
                                QStringLiteral("@Server=;@DbName=GESTION;@Usuario=ANA;@Password=;")});
            procesos.push_back(std::move(p));
        }
        for (auto& p : procesos) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << "ronda " << ronda << ": " << p->readAllStandardError().toStdString();
        }
        const QString datosRonda = casa + QStringLiteral("/recepcion-email");
        // Exactly one GESTION* file must remain: no leftover side files from the concurrent opens.
        EXPECT_EQ(QDir(datosRonda).entryList({QStringLiteral("GESTION*")}, QDir::Files),
                  QStringList{QStringLiteral("GESTION.db")});
        EXPECT_TRUE(QFileInfo(datosRonda + QStringLiteral("/EMAIL/ADJUNTOS")).isDir());
        // The first failing round stops the loop, so one fault does not repeat nineteen times.
        if (HasFailure()) break;
    }
    // The spinning threads only stop when fin is set, so they must be joined before the test
    // leaves.
    fin = true;
    for (auto& t : carga) t.join();
    const Resultado filas = Ejecutar(QStringLiteral(RUTA_SQL),
                                     {QStringLiteral("GESTION"), QStringLiteral("-e"),
                                      QStringLiteral("SELECT COUNT(*) AS n FROM V_MA_EMAILMOV")},
                                     dir.filePath(QStringLiteral("ronda0/recepcion-email")), correo);
    EXPECT_EQ(filas.salida, QStringLiteral("n\n0\n"));
}

// The exit status of an unattended reception, one case per row. A message
// whose attachment cannot be saved gives 3 on each of its three attempts and
// while set aside; --reintentar releases it.
TEST_F(Programa, CodigosDeSalidaDeLaRecepcionDesatendida) {
    const QString adjuntos = dir.filePath(QStringLiteral("adjuntos"));
    QDir().mkpath(adjuntos);
    // The attachments folder is a setting row in TA_CONFIGURACION; the value keeps a trailing
    // slash. --crear makes the database here, before the first reception.
    const Resultado ajuste = Ejecutar(
        QStringLiteral(RUTA_SQL),
        {QStringLiteral("--crear"), QStringLiteral("GESTION"), QStringLiteral("-e"),
         QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor,ValorAux) VALUES "
                        "('DATOS','EMAIL_CARPETAADJUNTOS','%1/','')").arg(adjuntos)},
        datos, correo);
    ASSERT_EQ(ajuste.codigo, 0) << ajuste.errores.toStdString();
    const QString cuenta = QStringLiteral("ventas@x.test");
    // Multipart message with a text body and one attachment, a.txt, whose content is "uno".
    Entregar(cuenta, "From: a@x.test\r\nSubject: con adjunto\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nhola\r\n"
                     "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\nuno\r\n--B--\r\n");
    // Reads the message back through the mail layer to get its EntryID; Item(1) is the first item
    // of the inbox.
    const QString entrada = platform::mail::Aplicacion(correo)
                                .GetNamespace(QStringLiteral("MAPI"))
                                .Folders(cuenta)
                                .Folders(QStringLiteral("Bandeja de entrada"))
                                .Items()
                                .Item(1)
                                .EntryID();
    // Attachments are saved in a folder named after the EntryID (see a.txt below). A plain file at
    // that path stops the folder from being made, so saving fails.
    const QString bloqueo = adjuntos + QLatin1Char('/') + entrada;
    // Extra options in mas go before the fixed unattended arguments.
    const auto recibir = [&](const QString& c, const QStringList& mas = {}) {
        return Recepcion(mas + QStringList{QStringLiteral("--desatendido"), QStringLiteral("--recibir"), c,
                                           QStringLiteral("@DbName=GESTION;@Usuario=ANA;")});
    };
    // The config file is looked up under the test's own XDG_CONFIG_HOME, so that variable must be
    // set in the test environment.
    const QString conf = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/recepcion-email/recepcion.conf");
    const auto Sincronizador = [&](const QString& comando) {
        QDir().mkpath(QFileInfo(conf).path());
        // An INI [sincronizar] section with a comando line; {cuenta} in the command stands for the
        // account being received.
        pruebas::EscribirArchivo(conf, (QStringLiteral("[sincronizar]\ncomando = ") + comando + u'\n').toUtf8());
        QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    struct Caso {
        const char* que;
        std::function<void()> antes;
        std::function<Resultado()> correr;
        int codigo;
        const char* enErrores;
    };
    // Cases run in order and share the mailbox, database and block file. Three failed attempts set
    // the message aside; a set-aside message is not tried again until --reintentar releases it.
    const std::vector<Caso> casos{
        {"opción mal escrita", {}, [&] { return Recepcion({QStringLiteral("--recibir")}); }, 2, "Falta el valor"},
        {"cuenta sin bandeja: la importación se deja", {}, [&] { return recibir(QStringLiteral("nadie@x.test")); }, 1,
         "la importación no llegó al final"},
        {"adjunto que no se guarda, 1.º", [&] { pruebas::EscribirArchivo(bloqueo, "x"); }, [&] { return recibir(cuenta); }, 3,
         "mensajes sin importar: 1, apartados: 0"},
        {"2.º", {}, [&] { return recibir(cuenta); }, 3, "(intento 2 de 3)"},
        {"3.º: apartado", {}, [&] { return recibir(cuenta); }, 3, "apartado tras 3 intentos fallidos"},
        {"apartado: no se intenta", {}, [&] { return recibir(cuenta); }, 3, "mensajes sin importar: 0, apartados: 1"},
        {"liberado, sin el obstáculo", [&] { QFile::remove(bloqueo); },
         [&] { return recibir(cuenta, {QStringLiteral("--reintentar"), cuenta}); }, 0, "mensajes que vuelven a intentarse: 1"},
        // Mail the synchroniser did not fetch was not imported: the journal must see it.
        {"sincronizador que falla", [&] { Sincronizador(QStringLiteral("/no/existe/mbsync {cuenta}")); },
         [&] { return recibir(cuenta); }, 3, "la sincronización falló: no se pudo ejecutar «/no/existe/mbsync»"},
        {"sincronizador que funciona", [&] { Sincronizador(QStringLiteral("/bin/true")); },
         [&] { return recibir(cuenta); }, 0, "no son correo 0, sincronización correcta\n"},
        {"nada nuevo", [&] { QFile::remove(conf); }, [&] { return recibir(cuenta); }, 0, "no son correo 0\n"},
    };
    for (const Caso& caso : casos) {
        // antes is optional and prepares the state before the run.
        if (caso.antes) caso.antes();
        const Resultado r = caso.correr();
        EXPECT_EQ(r.codigo, caso.codigo) << caso.que << "\n" << r.errores.toStdString();
        // enErrores only has to appear somewhere in stderr.
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(caso.enErrores))) << caso.que << "\n" << r.errores.toStdString();
    }
    // After release the message is imported exactly once.
    EXPECT_EQ(Filas(QStringLiteral("SELECT ASUNTO FROM V_MA_EMAILMOV")), QStringLiteral("ASUNTO\ncon adjunto\n"));
    EXPECT_EQ(pruebas::LeerArchivo(bloqueo + QStringLiteral("/a.txt")).trimmed(), QByteArray("uno"));
    // Attempt counts and set-aside messages are kept in estado.db inside the data folder.
    EXPECT_TRUE(QFileInfo::exists(datos + QStringLiteral("/estado.db")));
}
