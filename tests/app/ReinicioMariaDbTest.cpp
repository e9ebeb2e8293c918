// The timer's run (recepcion-email --desatendido) through a restart of its
// MariaDB server, and through a setting it cannot use: once the cause is
// gone every message is stored once, every command answered once, nothing is
// set aside and the company's settings are as they were.
#include "ApoyoPruebas.h"
#include "ServidorMariaDb.h"
#include "ServidorPrueba.h"
#include "estado/FallosImportacion.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <functional>

using pruebas::ServidorMariaDb;

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");

// Fixture where tests stop and restart the shared MariaDB server. Each test gets its own database
// and an SMTP test server. Child runs and this test process use the same data folder, so
// estado::FallosDeLaCuenta reads the state the program wrote.
class ReinicioMariaDb : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString datos = dir.filePath(QStringLiteral("datos"));
    QString correo = dir.filePath(QStringLiteral("correo"));
    QString adjuntos = dir.filePath(QStringLiteral("adjuntos")) + QLatin1Char('/');
    // The state file is read here as the program writes it.
    pruebas::VariableEntorno enDatos{"RECEPCION_DATOS", datos};
    pruebas::ServidorSmtp smtp{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};
    QString base;
    // Messages delivered so far. Entregar continues the numbering from it, so every message has a
    // new customer and Message-ID. For example, after Entregar(3) the next message is number 4.
    int entregados = 0;

    void SetUp() override {
        auto& servidor = ServidorMariaDb::Instancia();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        ASSERT_TRUE(smtp.Listo()) << smtp.Fallo().toStdString();
        // The static counter gives each test a database name no earlier test used in this process:
        // reinicio1, reinicio2, and so on.
        static int n = 0;
        base = QStringLiteral("reinicio%1").arg(++n);
        ASSERT_EQ(servidor.CrearBase(base), QString());
        ASSERT_EQ(
            servidor.CrearBase(QStringLiteral("CV_ESTADISTICAS"), QStringLiteral("estadisticas")),
            QString());
        QDir().mkpath(adjuntos);
        ASSERT_EQ(
            servidor.Sql(QStringLiteral("INSERT INTO ta_usuarios (Nombre, eMail_Server, "
                                        "email_usuario, email_Password, Email_Nombre, "
                                        "email_ServerOtro) VALUES ('ANA', 'Otro', "
                                        "'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:%1');"
                                        "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES "
                                        "('C002', 'Ferretería López');"
                                        "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) "
                                        "VALUES ('C002', '934444444', 'l@cliente.test');"
                                        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                                        "('DATOS', 'EMAIL_CARPETAADJUNTOS', '%2');"
                                        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                                        "('DATOS', 'EMAIL_COMANDOS_REMITENTES',"
                                        " '@cliente.test');"
                                        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                                        "('DATOS', 'EMAIL_RESPUESTAS_HORA_DOMINIO', '100')")
                             .arg(smtp.Puerto())
                             .arg(adjuntos),
                         base),
            QString());
    }
    void TearDown() override {
        // A failed test must not leave the next ones without their server.
        auto& servidor = ServidorMariaDb::Instancia();
        // Reanudar's result is ignored here.
        if (!servidor.EnMarcha()) servidor.Reanudar();
    }

    // A message from its own customer; every commandEach-th asks for a phone.
    void Entregar(int cuantos, int comandoCada = 0) {
        const QString cur =
            correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
        QDir().mkpath(cur);
        for (int k = 0; k < cuantos; ++k) {
            const int i = ++entregados;
            // k counts within this call. With comandoCada 25, the messages k = 0, 25, …, 125 ask,
            // which is six of 150. Entregar(20, 20) asks only at k = 0. comandoCada 0 asks none.
            const bool comando = comandoCada > 0 && k % comandoCada == 0;
            const QByteArray texto =
                "From: cliente" + QByteArray::number(i) +
                "@cliente.test\r\nTo: " + Cuenta.toUtf8() + "\r\nSubject: pedido " +
                QByteArray::number(i) + "\r\nMessage-ID: <r" + QByteArray::number(i) +
                "@cliente.test>\r\n\r\n" + (comando ? "Pase el #TELEFONO:C002#" : "sin comandos") +
                "\r\n";
            // The time stamp is the same for every message, so only i keeps the names unique.
            pruebas::EscribirArchivo(cur + QStringLiteral("/%1.R%2P1.host:2,S")
                                               .arg(QDateTime::currentSecsSinceEpoch() - 600)
                                               .arg(i),
                                     texto);
        }
    }
    // One environment for both the --recibir run and the timer's run, so both use the same data,
    // mail and temp folders.
    QProcessEnvironment Entorno() const {
        QProcessEnvironment env =
            QProcessEnvironment::systemEnvironment();  // ODBCINI of the fixture
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("RECEPCION_DATOS"), datos);
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
        // Log reads CVERR.LOG from dir, the same folder given here as TEMP and TMP.
        env.insert(QStringLiteral("TEMP"), dir.path());
        env.insert(QStringLiteral("TMP"), dir.path());
        env.insert(QStringLiteral("RECEPCION_PRUEBA_TIC"), QStringLiteral("1000"));
        return env;
    }
    QString Linea() const {
        return QStringLiteral("@Server=%1;@DbName=%2;@Usuario=%3;@Password=%4;")
            .arg(ServidorMariaDb::Fuente(), base, ServidorMariaDb::Usuario(),
                 ServidorMariaDb::Password());
    }
    // One --recibir run: its exit status and what it wrote on stderr.
    int Recibir(QString* errores) const {
        // Blocks for up to 120 s. It returns -1 when the program crashed or was killed.
        QProcess p;
        p.setProcessEnvironment(Entorno());
        p.start(QStringLiteral(RUTA_PROGRAMA),
                {QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta, Linea()});
        p.waitForFinished(120000);
        *errores = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The timer's run, left running until Parar.
    QProcess* Temporizador() const {
        // Without --recibir or an account, this is the timer's run. It keeps running, and the
        // caller must end it with Parar, which deletes it.
        auto* p = new QProcess;
        p->setProcessEnvironment(Entorno());
        p->start(QStringLiteral(RUTA_PROGRAMA), {QStringLiteral("--desatendido"), Linea()});
        return p;
    }
    static QString Parar(QProcess* p) {
        // Asks the program to end first and kills it only after 20 s without exit. Stderr is read
        // after it has stopped.
        p->terminate();
        if (!p->waitForFinished(20000)) {
            p->kill();
            p->waitForFinished();
        }
        const QString errores = QString::fromUtf8(p->readAllStandardError());
        delete p;
        return errores;
    }
    // toInt gives 0 for text that is not a number. While the server is stopped the client prints
    // nothing usable, so Filas reads 0 then.
    int Numero(const QString& sql) { return Texto(sql).toInt(); }
    QString Texto(const QString& sql) {
        QProcess p;
        p.start(
            QStringLiteral(RUTA_SQL),
            {QStringLiteral("--servidor"), ServidorMariaDb::Fuente(), QStringLiteral("--usuario"),
             ServidorMariaDb::Usuario(), QStringLiteral("--password"), ServidorMariaDb::Password(),
             base, QStringLiteral("-e"), sql});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput())
            .split(QLatin1Char('\n'))
            .value(1)
            .trimmed();
    }
    int Filas() { return Numero(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")); }
    // Replies per recipient.
    QMap<QString, int> Respuestas() const {
        // size() is the number of customers answered, and each value is how many replies that
        // customer got.
        QMap<QString, int> r;
        for (const auto& m : smtp.Recibidos())
            if (m.crudo.contains("934444444")) ++r[m.sobre[u"rcpt_tos"].toArray()[0].toString()];
        return r;
    }
    // Polls every 200 ms until hecho holds. It returns false once segundos have passed; for
    // example, 60 gives up just after 60 s.
    static bool Esperar(const std::function<bool()>& hecho, int segundos) {
        QElapsedTimer t;
        t.start();
        while (!hecho()) {
            if (t.elapsed() > segundos * 1000) return false;
            QThread::msleep(200);
        }
        return true;
    }
    QStringList Log(const QString& parte) const {
        QStringList r;
        const QString log =
            QString::fromUtf8(pruebas::LeerArchivo(dir.filePath(QStringLiteral("CVERR.LOG"))));
        // CVERR.LOG lines are split on CRLF and empty lines are dropped.
        for (const QString& l : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (l.contains(parte)) r << l;
        return r;
    }
};

}  // namespace

TEST_F(ReinicioMariaDb, ElTemporizadorSobreviveAUnReinicioDelServidor) {
    auto& servidor = ServidorMariaDb::Instancia();
    // Set before the run so the test can check at the end that the setting is unchanged.
    ASSERT_EQ(
        servidor.Sql(
            QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', "
                           "'ACTUALIZA_OUTLOOK', 'Ultimo Mes')"),
            base),
        QString());
    // The account becomes known to the timer with a first reception.
    Entregar(3);
    QString errores;
    ASSERT_EQ(Recibir(&errores), 0) << errores.toStdString();
    ASSERT_EQ(Filas(), 3);

    QProcess* programa = Temporizador();
    // A batch with commands arrives; the server stops as soon as its import is under way.
    Entregar(150, 25);
    // Waits until the timer has stored part of the batch, so the stop comes while that import may
    // still be running.
    ASSERT_TRUE(Esperar([&] { return Filas() > 3; }, 60));
    const int antesDeParar = Filas();
    ASSERT_EQ(servidor.Detener(), QString());
    // More mail, and a command, while it is away; a --recibir run says why it cannot work.
    Entregar(20, 20);
    // This run is made while the server is down.
    const int codigoSinServidor = Recibir(&errores);
    EXPECT_EQ(codigoSinServidor, 1);
    EXPECT_TRUE(errores.contains(QStringLiteral("No se pudo conectar"))) << errores.toStdString();
    QThread::sleep(8);  // several ticks without a server
    ASSERT_EQ(servidor.Reanudar(), QString());

    // 3 first + 150 batch + 20 while the server was away = 173 messages. Commands: 150 / 25 = 6 in
    // the batch, plus the one at k = 0 of the 20, so 7.
    const int mensajes = 3 + 150 + 20;
    const int comandos = 150 / 25 + 1;
    // Waits up to 120 s for every row and every reply after the restart.
    EXPECT_TRUE(
        Esperar([&] { return Filas() == mensajes && Respuestas().size() == comandos; }, 120))
        << Filas() << " filas, " << Respuestas().size() << " respuestas";
    QThread::sleep(3);  // and a few ticks more, that would store or answer twice
    const QString salida = Parar(programa);

    EXPECT_EQ(Filas(), mensajes);
    EXPECT_EQ(Numero(QStringLiteral("SELECT COUNT(DISTINCT UIDL) FROM V_MA_EMAILMOV")), mensajes);
    const QMap<QString, int> respuestas = Respuestas();
    EXPECT_EQ(respuestas.size(), comandos);
    for (auto it = respuestas.cbegin(); it != respuestas.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // Nothing may be recorded in the state under datos as failed or set aside for this account.
    const QHash<QString, int> fallos = estado::FallosDeLaCuenta(Cuenta);
    EXPECT_TRUE(fallos.isEmpty()) << fallos.size();
    EXPECT_EQ(Texto(QStringLiteral(
                  "SELECT Valor FROM TA_CONFIGURACION WHERE Clave = 'ACTUALIZA_OUTLOOK'")),
              QStringLiteral("Ultimo Mes"));
    const QStringList perdida = Log(QStringLiteral("Se perdió la conexión con la base de datos"));
    const QStringList vuelta = Log(QStringLiteral("se ha restablecido"));
    // Exactly one line for the loss and one for the return, although several ticks ran without the
    // server.
    EXPECT_EQ(perdida.size(), 1) << salida.toStdString();
    EXPECT_EQ(vuelta.size(), 1) << salida.toStdString();
    std::printf(
        "reinicio: %d filas antes de parar el servidor; al final %d filas (%d UIDL distintos) de "
        "%d mensajes, "
        "%lld respuestas de %d órdenes, %lld mensajes con fallos o apartados; --recibir sin "
        "servidor: %d\n"
        "CVERR.LOG:\n  %s\n  %s\n",
        antesDeParar, Filas(),
        Numero(QStringLiteral("SELECT COUNT(DISTINCT UIDL) FROM V_MA_EMAILMOV")), mensajes,
        static_cast<long long>(respuestas.size()), comandos, static_cast<long long>(fallos.size()),
        codigoSinServidor, qPrintable(perdida.join(QStringLiteral("\n  "))),
        qPrintable(vuelta.join(QStringLiteral("\n  "))));
}

// A --recibir run whose server goes away while it sends a reply: it stops
// before the next one, exits 1 and says why; the next run, with the server
// back, does the rest.
TEST_F(ReinicioMariaDb, RecibirQuePierdeLaBaseDiceElMotivo) {
    auto& servidor = ServidorMariaDb::Instancia();
    Entregar(10, 5);  // the first and the sixth ask for a phone
    // Slow SMTP answers keep the run busy sending, so the stop lands during the replies.
    smtp.Comportamiento({{QStringLiteral("retraso"), 1.0}});
    QProcess p;
    p.setProcessEnvironment(Entorno());
    p.start(QStringLiteral(RUTA_PROGRAMA), {QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta, Linea()});
    // The rows are stored before any reply, and the first reply is under
    // way: the server stops then.
    ASSERT_TRUE(Esperar([&] { return Filas() >= 1; }, 60));
    ASSERT_EQ(servidor.Detener(), QString());
    p.waitForFinished(120000);
    const QString errores = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << errores.toStdString();
    // The message names this test's database.
    EXPECT_TRUE(errores.contains(QStringLiteral("se perdió la conexión con la base de datos %1").arg(base)))
        << errores.toStdString();
    ASSERT_EQ(servidor.Reanudar(), QString());
    smtp.Comportamiento({});
    QString despues;
    // A second run with the server back and normal SMTP speed. entregados began at 0, so the
    // askers are cliente1 and cliente6, and each must be answered exactly once.
    EXPECT_EQ(Recibir(&despues), 0) << despues.toStdString();
    EXPECT_EQ(Filas(), 10);
    EXPECT_EQ(Respuestas(), (QMap<QString, int>{{QStringLiteral("cliente1@cliente.test"), 1},
                                                {QStringLiteral("cliente6@cliente.test"), 1}}));
    EXPECT_TRUE(estado::FallosDeLaCuenta(Cuenta).isEmpty());
    // Kept only for the printout.
    const QStringList lineas = errores.split(u'\n').filter(QStringLiteral("No se pudo recibir"));
    std::printf("--recibir sin base a medias: salida %d; %s\n", p.exitCode(), qPrintable(lineas.join(u' ')));
}

// A period the table does not know ("Ultimos 3 Dias", no accent) for several
// ticks: nothing is tried, nothing set aside, one line; corrected, it all goes in.
TEST_F(ReinicioMariaDb, UnPeriodoDesconocidoNoApartaNada) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_EQ(
        servidor.Sql(QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                                    "('DATOS', 'ACTUALIZA_OUTLOOK', 'Ultimos 3 Dias');"
                                    // A row from earlier makes the account one the timer knows.
                                    "INSERT INTO V_MA_EMAILMOV (UIDL, CuentaEmail, Asunto) VALUES "
                                    "('anterior', '%1', 'anterior')")
                         .arg(Cuenta),
                     base),
        QString());
    Entregar(10, 5);
    QProcess* programa = Temporizador();
    // Several ticks with the unknown period. Only the earlier row may be there.
    QThread::sleep(6);
    EXPECT_EQ(Filas(), 1);
    EXPECT_TRUE(estado::FallosDeLaCuenta(Cuenta).isEmpty());
    // With the accent, the period becomes one the table knows.
    ASSERT_EQ(servidor.Sql(QStringLiteral(
                               "UPDATE TA_CONFIGURACION SET Valor = 'Ultimos 3 Días' WHERE Clave = "
                               "'ACTUALIZA_OUTLOOK'"),
                           base),
              QString());
    // 1 earlier row + 10 new rows, and replies to the two asking customers.
    EXPECT_TRUE(Esperar([&] { return Filas() == 11 && Respuestas().size() == 2; }, 60)) << Filas();
    const QString salida = Parar(programa);
    EXPECT_TRUE(estado::FallosDeLaCuenta(Cuenta).isEmpty());
    const QStringList lineas = Log(QStringLiteral("ACTUALIZA_OUTLOOK vale"));
    // One log line in total, although the setting was bad for several ticks.
    EXPECT_EQ(lineas.size(), 1) << salida.toStdString();
    std::printf("periodo desconocido: %d filas, %lld respuestas, fallos %lld; CVERR.LOG:\n  %s\n",
                Filas(), static_cast<long long>(Respuestas().size()),
                static_cast<long long>(estado::FallosDeLaCuenta(Cuenta).size()),
                qPrintable(lineas.join(u'\n')));
}
