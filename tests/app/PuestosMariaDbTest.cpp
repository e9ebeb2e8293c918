// The program run as a user would, against a MariaDB server: start-up with
// a parameter line naming a data source, an import answered by SMTP, and
// two workstations importing one inbox into one database at once, sharing
// the store or each with its own copy of it.
#include "ApoyoPruebas.h"
#include "ServidorMariaDb.h"
#include "BuzonPrueba.h"
#include "ServidorPrueba.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

using pruebas::ServidorMariaDb;

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");

// Fixture for each test: a new database on the shared MariaDB server, a temporary folder tree, and
// an SMTP test server that accepts only ANA's login. The program runs as a child process. The
// tests then check the results through the SQL client (Uno) and the messages the SMTP server
// received.
class PuestosMariaDb : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so dir must stay above correo and adjuntos,
    // which call filePath on it. Every folder of the test lives under it and is removed with the
    // fixture.
    QTemporaryDir dir;
    QString correo = dir.filePath(QStringLiteral("correo"));
    // The trailing slash is kept because this value is stored unchanged as the
    // EMAIL_CARPETAADJUNTOS setting in SetUp.
    QString adjuntos = dir.filePath(QStringLiteral("adjuntos")) + QLatin1Char('/');
    // These credentials are the same email_usuario and email_Password that SetUp writes into
    // ta_usuarios, so the program's login to this server succeeds.
    pruebas::ServidorSmtp smtp{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};
    // Name of this test's database. SetUp fills it, and Recibir and Uno use it by default.
    QString base;

    void SetUp() override {
        auto& servidor = ServidorMariaDb::Instancia();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        ASSERT_TRUE(smtp.Listo()) << smtp.Fallo().toStdString();
        // The static counter lives for the whole test process, so each test gets a name no earlier
        // test used. For example, the third test to run creates puesto3.
        static int n = 0;
        base = QStringLiteral("puesto%1").arg(++n);
        ASSERT_EQ(servidor.CrearBase(base), QString());
        // Unlike base, the statistics database has the same fixed name in every test. The TIMEOUT
        // checks read from it.
        ASSERT_EQ(servidor.CrearBase(QStringLiteral("CV_ESTADISTICAS"), QStringLiteral("estadisticas")), QString());
        QDir().mkpath(adjuntos);
        ASSERT_EQ(servidor.Sql(QStringLiteral(
            "INSERT INTO ta_usuarios (Nombre, eMail_Server, email_usuario, email_Password, Email_Nombre, "
            "email_ServerOtro) VALUES ('ANA', 'Otro', 'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:%1');"
            "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C002', 'Ferretería López');"
            "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) VALUES ('C002', '934444444', 'l@cliente.test');"
            "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', 'EMAIL_CARPETAADJUNTOS', '%2');"
            // Thirty customers of one domain ask, each once.
            "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', 'EMAIL_COMANDOS_REMITENTES',"
            " '@cliente.test');"
            "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', 'EMAIL_RESPUESTAS_HORA_DOMINIO', '100')")
                      .arg(smtp.Puerto()).arg(adjuntos), base), QString());
    }

    // Writes message i into the Maildir cur folder of the shared mail root. The file name starts
    // with a time 600 s in the past plus i, so names differ per message and none is dated in the
    // future. The ":2,S" suffix is the Maildir seen flag.
    void Mensaje(int i, const QByteArray& texto) {
        const QString cur = correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
        QDir().mkpath(cur);
        pruebas::EscribirArchivo(
            cur + QStringLiteral("/%1.M%2P1.host:2,S").arg(QDateTime::currentSecsSinceEpoch() - 600 + i).arg(i), texto);
    }
    static QByteArray Simple(int i, const QByteArray& cuerpo) {
        return "From: cliente" + QByteArray::number(i) + "@cliente.test\r\nTo: " + Cuenta.toUtf8() +
               "\r\nSubject: pedido " + QByteArray::number(i) + "\r\nMessage-ID: <m" + QByteArray::number(i) +
               "@cliente.test>\r\n\r\n" + cuerpo + "\r\n";
    }

    // A workstation's own copy of the inbox, as its synchroniser names and
    // writes the files (generation: a copy made again after the store was
    // lost). Returns the file's unique name, what earlier versions stored.
    QString Copia(const QString& puesto, int generacion, int i, const QByteArray& texto) {
        // A workstation's mailbox is under dir/<puesto>/correo, the same mail root that Recibir
        // gives it through RECEPCION_CORREO.
        const QString cur = dir.filePath(puesto) + QStringLiteral("/correo/") + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
        QDir().mkpath(cur);
        // For example, puesto "b", generation 2 and message 7 give "b2t7". A new generation
        // therefore gives each message a different value.
        const QByteArray tuid = puesto.toUtf8() + QByteArray::number(generacion) + "t" + QByteArray::number(i);
        // For i = 5, generation 1, puesto "a" this gives "<now-595>.1_5.a". The ",U=5:2,S" suffix
        // added below is not part of the returned value.
        const QString unico = QStringLiteral("%1.%2_%3.%4")
                                  .arg(QDateTime::currentSecsSinceEpoch() - 600 + i)
                                  .arg(generacion)
                                  .arg(i)
                                  .arg(puesto);
        // Workstation a gets the bytes exactly as built, and every other workstation gets
        // CopiaSincronizada's version. The two stores therefore hold the same messages under
        // different names and different bytes.
        pruebas::EscribirArchivo(cur + u'/' + unico + QStringLiteral(",U=%1:2,S").arg(i),
                                 puesto == QLatin1String("a") ? texto : pruebas::CopiaSincronizada(texto, tuid));
        return unico;
    }

    // The workstation's own data, state, temporary and mail folders.
    QProcess* RecibirEn(const QString& puesto) {
        // Runs with the server's default login. Only the folders differ from a plain Recibir().
        return Recibir(ServidorMariaDb::Usuario(), ServidorMariaDb::Password(), puesto);
    }
    // puesto: a workstation of its own, as RecibirEn.
    QProcess* Recibir(const QString& usuario = ServidorMariaDb::Usuario(),
                      const QString& password = ServidorMariaDb::Password(), const QString& puesto = QString()) {
        // The caller owns the process and must hand it to Esperar, which deletes it. The process
        // is returned without waiting, so two can run at the same time.
        auto* p = new QProcess;
        // Starting from the test process's own environment passes on whatever the fixture set; the
        // inserts below override only their own keys.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // ODBCINI of the fixture
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without puesto, every run shares dir/datos and the common mail root, like two
        // workstations sharing one store.
        env.insert(QStringLiteral("RECEPCION_DATOS"), dir.filePath(QStringLiteral("datos")));
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
        if (!puesto.isEmpty()) {
            const QString propia = dir.filePath(puesto);
            // The folders are created before the start. Every variable below points into the
            // workstation's own tree, so the paths the program takes from them differ between
            // workstations.
            for (const char* sub : {"datos", "estado", "temp"}) QDir().mkpath(propia + u'/' + QLatin1String(sub));
            env.insert(QStringLiteral("RECEPCION_DATOS"), propia + QStringLiteral("/datos"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), propia + QStringLiteral("/datos"));
            env.insert(QStringLiteral("XDG_STATE_HOME"), propia + QStringLiteral("/estado"));
            env.insert(QStringLiteral("TEMP"), propia + QStringLiteral("/temp"));
            env.insert(QStringLiteral("TMP"), propia + QStringLiteral("/temp"));
            env.insert(QStringLiteral("RECEPCION_CORREO"), propia + QStringLiteral("/correo"));
        }
        p->setProcessEnvironment(env);
        // The last argument is the parameter line. Each @key=value ends in ';'. For example:
        // @Server=<source>;@DbName=puesto1;@Usuario=PUESTO;@Password=clave;.
        p->start(QStringLiteral(RUTA_PROGRAMA),
                 {QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta,
                  QStringLiteral("@Server=%1;@DbName=%2;@Usuario=%3;@Password=%4;")
                      .arg(ServidorMariaDb::Fuente(), base, usuario, password)});
        return p;
    }
    // Waits up to 120 s, then returns the exit code, or -1 for a crash or a kill. Stderr is read
    // only when errores is given. p is deleted here and must not be used afterwards.
    static int Esperar(QProcess* p, QString* errores = nullptr) {
        p->waitForFinished(120000);
        const int codigo = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        if (errores) *errores = QString::fromUtf8(p->readAllStandardError());
        delete p;
        return codigo;
    }
    QString Uno(const QString& sql, const QString& en = QString()) {
        QProcess p;
        p.start(QStringLiteral(RUTA_SQL),
                {QStringLiteral("--servidor"), ServidorMariaDb::Fuente(), QStringLiteral("--usuario"),
                 ServidorMariaDb::Usuario(), QStringLiteral("--password"), ServidorMariaDb::Password(),
                 en.isEmpty() ? base : en, QStringLiteral("-e"), sql});
        p.waitForFinished(60000);
        const QStringList lineas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        return lineas.value(1);
    }
    // Counts the received messages whose raw text contains C002's phone, that is, the replies to
    // #TELEFONO:C002#.
    int Respuestas() const {
        int n = 0;
        for (const auto& r : smtp.Recibidos())
            if (r.crudo.contains("934444444")) ++n;
        return n;
    }
};

}  // namespace

// One run stores a command message and a multipart message with a PDF. Checks: the access audit,
// the statistics time-out, the attachment file and one reply. A second run must change nothing.
TEST_F(PuestosMariaDb, ArranqueImportacionYRespuesta) {
    Mensaje(1, Simple(1, "Necesito el #TELEFONO:C002# por favor"));
    Mensaje(2, "From: cliente2@cliente.test\r\nTo: ventas@x.test\r\nSubject: factura\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nadjunta\r\n"
               "--b\r\nContent-Type: application/pdf; name=\"factura.pdf\"\r\nContent-Disposition: attachment; "
               "filename=\"factura.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n");
    QString errores;
    ASSERT_EQ(Esperar(Recibir(), &errores), 0) << errores.toStdString();
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), QStringLiteral("2"));
    // ANA is the only ta_usuarios row in this database.
    EXPECT_EQ(Uno(QStringLiteral("SELECT USUARIO FROM V_MA_EMAILMOV WHERE ASUNTO = 'FACTURA'")), QStringLiteral("ANA"));
    // Any count other than "0" passes, so at least one audit row must exist.
    EXPECT_NE(Uno(QStringLiteral("SELECT COUNT(*) FROM Control_Acceso")), QStringLiteral("0"));  // access audit
    // The statistics link ran on the server: its time-out setting was written.
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION WHERE Clave = 'TIMEOUT'"),
                  QStringLiteral("CV_ESTADISTICAS")), QStringLiteral("1"));
    bool adjunto = false;
    // Walks adjuntos and its subfolders. Any file path ending in factura.pdf counts.
    for (QDirIterator it(adjuntos, QDirIterator::Subdirectories); it.hasNext();)
        if (it.next().endsWith(QStringLiteral("factura.pdf"))) adjunto = true;
    EXPECT_TRUE(adjunto);
    EXPECT_EQ(Respuestas(), 1);
    // Again: nothing new is stored nor answered.
    ASSERT_EQ(Esperar(Recibir(), &errores), 0) << errores.toStdString();
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), QStringLiteral("2"));
    EXPECT_EQ(Respuestas(), 1);
}

// A workstation's login with only the role of schema/mariadb/permisos.sql,
// and a statistics login with only its table: start-up, the import, a
// command's reply, the access audit and the statistics time-out all go
// through, the server refuses nothing, and the login can change no row.
TEST_F(PuestosMariaDb, LosPermisosMinimosBastan) {
    auto& servidor = ServidorMariaDb::Instancia();
    // RUTA_FUENTES is the source tree. The script is expected to create the recepcion_email role
    // that is granted below.
    QFile permisos(QStringLiteral(RUTA_FUENTES "/schema/mariadb/permisos.sql"));
    ASSERT_TRUE(permisos.open(QIODevice::ReadOnly));
    QString salida;
    // Runs the script on this test's database through the server's client. A nonzero result fails
    // the test and prints salida.
    ASSERT_EQ(servidor.Cliente(base, permisos.readAll(), &salida), 0) << salida.toStdString();
    // The role is set as PUESTO's default, so it is active as soon as PUESTO connects.
    // CV_ESTADISTICAS keeps only SELECT, INSERT and UPDATE on its single table.
    ASSERT_EQ(servidor.Sql(
                  QStringLiteral("CREATE USER 'PUESTO'@'%' IDENTIFIED BY 'clave';"
                                 "GRANT recepcion_email TO 'PUESTO'@'%';"
                                 "SET DEFAULT ROLE recepcion_email FOR 'PUESTO'@'%';"
                                 "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'CV_ESTADISTICAS'@'%';"
                                 "GRANT SELECT, INSERT, UPDATE ON CV_ESTADISTICAS.TA_CONFIGURACION "
                                 "TO 'CV_ESTADISTICAS'@'%'")),
              QString());
    // Other tests of this program share the server and its statistics login.
    struct Devolver {
        // Runs when the test ends, including after a failed ASSERT returns early, so the logins
        // are restored for later tests. The result of this Sql call is not checked.
        ~Devolver() {
            ServidorMariaDb::Instancia().Sql(
                QStringLiteral("DROP USER 'PUESTO'@'%';GRANT ALL ON *.* TO 'CV_ESTADISTICAS'@'%'"));
        }
    } devolver;
    // A ta_usuarios row named like the login, with ANA's mail settings. The stored row is expected
    // under PUESTO.
    ASSERT_EQ(servidor.Sql(QStringLiteral(
                               "INSERT INTO ta_usuarios (Nombre, eMail_Server, email_usuario, "
                               "email_Password, Email_Nombre, email_ServerOtro) VALUES ('PUESTO', "
                               "'Otro', 'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:%1')")
                               .arg(smtp.Puerto()),
                           base),
              QString());
    // Reads the server-wide counter of denied accesses. Section 1 of the client's output is the
    // line after the header. The counter is global, so anything else using the server at the same
    // time also moves it.
    const auto denegados = [&] {
        QString estado;
        servidor.Cliente(QString(), "SHOW GLOBAL STATUS LIKE 'Access_denied_errors'", &estado);
        return estado.section(QLatin1Char('\n'), 1, 1);
    };
    const QString antes = denegados();
    Mensaje(1, Simple(1, "Necesito el #TELEFONO:C002# por favor"));
    QString errores;
    ASSERT_EQ(Esperar(Recibir(QStringLiteral("PUESTO"), QStringLiteral("clave")), &errores), 0)
        << errores.toStdString();
    // An unchanged counter means no access was refused during the whole run.
    EXPECT_EQ(denegados(), antes);
    EXPECT_EQ(Uno(QStringLiteral("SELECT USUARIO FROM V_MA_EMAILMOV")), QStringLiteral("PUESTO"));
    EXPECT_NE(Uno(QStringLiteral("SELECT COUNT(*) FROM Control_Acceso")), QStringLiteral("0"));
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION WHERE Clave = 'TIMEOUT'"),
                  QStringLiteral("CV_ESTADISTICAS")),
              QStringLiteral("1"));
    EXPECT_EQ(Respuestas(), 1);
    // No more than that: what it stored it can neither change nor delete.
    for (const char* cambio :
         {"DELETE FROM V_MA_EMAILMOV", "UPDATE V_MA_EMAILMOV SET ASUNTO = 'x'"}) {
        // Tries to delete and to update the stored rows as PUESTO. The client must exit 1 and
        // report a denial on stderr for each attempt.
        QProcess p;
        p.start(QStringLiteral(RUTA_SQL), {QStringLiteral("--servidor"), ServidorMariaDb::Fuente(),
                                           QStringLiteral("--usuario"), QStringLiteral("PUESTO"),
                                           QStringLiteral("--password"), QStringLiteral("clave"),
                                           base, QStringLiteral("-e"), QString::fromUtf8(cambio)});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 1) << cambio;
        EXPECT_TRUE(p.readAllStandardError().contains("denied")) << cambio;
    }
}

TEST_F(PuestosMariaDb, DosPuestosALaVezNiGuardanNiRespondenDosVeces) {
    // Every tenth message asks for the phone (i = 0, 10, …, 290), so comandos ends at 30.
    constexpr int Mensajes = 300;
    int comandos = 0;
    for (int i = 0; i < Mensajes; ++i) {
        const bool comando = i % 10 == 0;
        comandos += comando;
        Mensaje(i, Simple(i, comando ? "Pase el #TELEFONO:C002#" : "sin comandos"));
    }
    // Both processes start before either is waited for. They run at the same time on one mail
    // root, one data folder and one database.
    QProcess* a = Recibir();
    QProcess* b = Recibir();
    QString erroresA, erroresB;
    EXPECT_EQ(Esperar(a, &erroresA), 0) << erroresA.toStdString();
    EXPECT_EQ(Esperar(b, &erroresB), 0) << erroresB.toStdString();
    // Rows equal to Mensajes show that none is missing, and as many distinct UIDL show that none
    // was stored twice.
    const QString filas = Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV"));
    const QString distintos = Uno(QStringLiteral("SELECT COUNT(DISTINCT UIDL) FROM V_MA_EMAILMOV"));
    EXPECT_EQ(filas, QString::number(Mensajes));
    EXPECT_EQ(distintos, QString::number(Mensajes));
    EXPECT_EQ(Respuestas(), comandos);
    std::printf("dos puestos: %d mensajes, filas %s, UIDL distintos %s, respuestas %d de %d comandos\n", Mensajes,
                qPrintable(filas), qPrintable(distintos), Respuestas(), comandos);
}

// Each workstation with its own synchroniser: the same messages under other
// file names, one copy as the server sent it (CRLF), the other as mbsync
// stores it (LF, its own X-TUID). Imported at once: each message stored and
// answered once. Then one workstation loses its store and syncs it again
// (new names): nothing more.
TEST_F(PuestosMariaDb, DosPuestosConSuPropioSincronizadorGuardanYRespondenUnaVez) {
    constexpr int Mensajes = 300;
    int comandos = 0;
    for (int i = 0; i < Mensajes; ++i) {
        const bool comando = i % 10 == 0;
        comandos += comando;
        const QByteArray texto = Simple(i, comando ? "Pase el #TELEFONO:C002#" : "sin comandos");
        // Both copies have the same i and text, but different file names, and for b different
        // bytes.
        Copia(QStringLiteral("a"), 1, i, texto);
        Copia(QStringLiteral("b"), 1, i, texto);
    }
    // The two workstations run at the same time, each with its own folders and store.
    QProcess* a = RecibirEn(QStringLiteral("a"));
    QProcess* b = RecibirEn(QStringLiteral("b"));
    QString erroresA, erroresB;
    EXPECT_EQ(Esperar(a, &erroresA), 0) << erroresA.toStdString();
    EXPECT_EQ(Esperar(b, &erroresB), 0) << erroresB.toStdString();
    const QString filas = Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV"));
    EXPECT_EQ(filas, QString::number(Mensajes));
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(DISTINCT UIDL) FROM V_MA_EMAILMOV")), QString::number(Mensajes));
    const int respuestas = Respuestas();
    EXPECT_EQ(respuestas, comandos);

    // Workstation b loses its store and gets a generation-2 copy: new file names and a new tuid
    // for the same 300 messages.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("b/correo"))).removeRecursively());
    // The bodies follow the same rule as the first pass, so the commands are the same 30.
    for (int i = 0; i < Mensajes; ++i) Copia(QStringLiteral("b"), 2, i, Simple(i, i % 10 == 0 ? "Pase el #TELEFONO:C002#" : "sin comandos"));
    EXPECT_EQ(Esperar(RecibirEn(QStringLiteral("b")), &erroresB), 0) << erroresB.toStdString();
    const QString filasTras = Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV"));
    EXPECT_EQ(filasTras, QString::number(Mensajes));
    EXPECT_EQ(Respuestas(), comandos);
    std::printf("dos puestos con su copia: %d mensajes, filas %s, respuestas %d de %d comandos; "
                "copia nueva del puesto b: filas %s, respuestas %d\n",
                Mensajes, qPrintable(filas), respuestas, comandos, qPrintable(filasTras), Respuestas());
}

// Rows stored by the earlier version, under the file names of this
// workstation's store: the upgraded program stores and answers nothing
// again, nor after its store is synced afresh.
TEST_F(PuestosMariaDb, FilasDeLaVersionAnteriorNoSeGuardanDeNuevo) {
    constexpr int Mensajes = 300;
    QString filas;
    for (int i = 0; i < Mensajes; ++i) {
        const QString unico =
            Copia(QStringLiteral("a"), 1, i, Simple(i, i % 10 == 0 ? "Pase el #TELEFONO:C002#" : "sin comandos"));
        filas += QStringLiteral("%1('%2', '%3', 'anterior')").arg(i ? QStringLiteral(",") : QString(), unico, Cuenta);
    }
    ASSERT_EQ(ServidorMariaDb::Instancia().Sql(
                  QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL, CuentaEmail, ASUNTO) VALUES ") + filas, base),
              QString());
    QString errores;
    // Generation 1 runs on the store the rows were named after. Generation 2 runs on a fresh copy
    // with other names. Neither may add a row or send a reply.
    for (int generacion = 1; generacion <= 2; ++generacion) {
        // Labels any failure inside the loop with its generation number.
        SCOPED_TRACE(generacion);
        if (generacion == 2) {
            ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("a/correo"))).removeRecursively());
            for (int i = 0; i < Mensajes; ++i)
                Copia(QStringLiteral("a"), 2, i, Simple(i, i % 10 == 0 ? "Pase el #TELEFONO:C002#" : "sin comandos"));
        }
        EXPECT_EQ(Esperar(RecibirEn(QStringLiteral("a")), &errores), 0) << errores.toStdString();
        EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), QString::number(Mensajes));
        EXPECT_EQ(Respuestas(), 0);
    }
}

// kill -9 at random moments of runs that are sending, then a full run:
// every message stored once, and no customer answered twice.
TEST_F(PuestosMariaDb, MatarDuranteLosEnviosNuncaRespondeDosVeces) {
    // Eight messages from eight customers, each asking for the phone once.
    constexpr int Mensajes = 8;
    for (int i = 0; i < Mensajes; ++i) Mensaje(i, Simple(i, "Pase el #TELEFONO:C002#"));
    // Slow answers, so that the kills land inside the SMTP dialogue too.
    smtp.Comportamiento({{QStringLiteral("retraso"), 0.15}});
    // Seeded from the clock, so each run kills at different moments. The printed waits let a
    // failing run be read back.
    std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    QStringList muertes;
    for (int k = 0; k < 5; ++k) {
        QProcess* p = Recibir();
        // Waits between 300 and 2799 ms. A run that finishes within that time is not killed and is
        // not listed in muertes.
        const int espera = 300 + std::rand() % 2500;
        if (!p->waitForFinished(espera)) {
            p->kill();  // SIGKILL
            p->waitForFinished();
            muertes << QString::number(espera);
        }
        delete p;
    }
    // Normal speed again for the final run, which must finish the work.
    smtp.Comportamiento({});
    QString errores;
    // The final run's exit code is not checked; only its result in the database and the SMTP
    // server is.
    Esperar(Recibir(), &errores);
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(DISTINCT UIDL) FROM V_MA_EMAILMOV")), QString::number(Mensajes));
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), QString::number(Mensajes));
    QMap<QString, int> porCliente;
    // Counts the replies per first envelope recipient. A customer who got no reply has no entry,
    // so this check fails only on doubles; the printout says how many were answered.
    for (const auto& r : smtp.Recibidos()) ++porCliente[r.sobre[u"rcpt_tos"].toArray()[0].toString()];
    for (auto it = porCliente.cbegin(); it != porCliente.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    std::printf("matar: muertes a los ms %s; %lld de %d clientes respondidos, ninguno dos veces\n",
                qPrintable(muertes.join(QLatin1Char(' '))), static_cast<long long>(porCliente.size()), Mensajes);
}
