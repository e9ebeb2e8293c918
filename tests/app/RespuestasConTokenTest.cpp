// The unattended reception whose replies go with an OAuth2 token: a token
// command that fails keeps every reply in the outbox, says so once and ends
// with 3; the next run with a working command sends each reply once.
#include "ApoyoPruebas.h"
#include "ServidorOAuth.h"
#include "ServidorPrueba.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// The mailbox account the runs read. Its name forms the maildir path under the mail root, and it
// appears in the per-account error line.
const QString Cuenta = QStringLiteral("ventas@x.test");
// The only access token the SMTP server accepts, as set in SetUp. The tests also check that it
// never appears on standard error or in the error log.
const QString Token = QStringLiteral("ya29.token-de-prueba");

// Outcome of one run of the program: its exit code, or -1 when the process did not end normally,
// together with everything it wrote to standard error.
struct Salida {
    int codigo;
    QString errores;
};

// Each test gets fresh folders under a temporary directory, a test SMTP server, a created GESTION
// database and two requests already in the inbox. Each test writes the token command itself.
class RespuestasConToken : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString datos = dir.filePath(QStringLiteral("datos"));
    QString correo = dir.filePath(QStringLiteral("correo"));
    QString adjuntos = dir.filePath(QStringLiteral("adjuntos"));
    QString temp = dir.filePath(QStringLiteral("temp"));
    QString config = dir.filePath(QStringLiteral("config"));
    QString guion = dir.filePath(QStringLiteral("token.sh"));
    // The server is built with the same user and password stored for ANA in the database. The
    // tests therefore check the mechanism actually used, XOAUTH2, rather than only that a message
    // arrived.
    pruebas::ServidorSmtp smtp{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};

    void SetUp() override {
        // Everything after this needs the server's port, so a server that failed to start stops
        // the test here with its own reason.
        ASSERT_TRUE(smtp.Listo()) << smtp.Fallo().toStdString();
        // Limits the accepted tokens to Token, so a run that presents any other token delivers
        // nothing.
        smtp.Comportamiento({{QStringLiteral("tokens"), QJsonArray{Token}}});
        for (const QString& c : {datos, adjuntos, temp, config + QStringLiteral("/recepcion-email")})
            QDir().mkpath(c);
        const QString sql = temp + QStringLiteral("/preparar.sql");
        pruebas::EscribirArchivo(
            sql, "INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor,ValorAux) VALUES ('DATOS','EMAIL_CARPETAADJUNTOS','" +
                     adjuntos.toUtf8() + "/','')\n"
                     "INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor,ValorAux) VALUES "
                     "('DATOS','EMAIL_COMANDOS_REMITENTES','@cliente.test','')\n"
                     "INSERT INTO ta_usuarios (Nombre, eMail_Server, email_usuario, email_Password, Email_Nombre, "
                     "email_ServerOtro) VALUES ('ANA', 'Otro', 'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:" +
                     QByteArray::number(smtp.Puerto()) + "')\n"
                     "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C002', 'Ferreteria Lopez')\n"
                     "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) VALUES ('C002', '934444444', 'l@cliente.test')\n");
        QProcess p;
        p.setProcessEnvironment(Entorno());
        // Creates the GESTION database from the SQL file, using the same environment the program
        // gets later so both see the same data folder.
        p.start(QStringLiteral(RUTA_SQL), {QStringLiteral("--crear"), QStringLiteral("GESTION"), sql});
        // Waits up to 60 seconds, so a stuck tool fails the setup instead of hanging the suite.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        // Two customers ask for a phone number: two replies.
        const QString cur = correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
        QDir().mkpath(cur);
        // The maildir names start with this Unix time, set a minute back. With i = 1 and 2 they
        // become <t>.M1P1.host:2,S and <t>.M2P1.host:2,S, with Message-IDs m1 and m2. The ":2,S"
        // suffix marks them as seen, and they are placed in cur.
        const qint64 hace = QDateTime::currentSecsSinceEpoch() - 60;
        for (int i = 1; i <= 2; ++i)
            pruebas::EscribirArchivo(
                cur + QStringLiteral("/%1.M%2P1.host:2,S").arg(hace).arg(i),
                "From: cliente" + QByteArray::number(i) + "@cliente.test\r\nTo: ventas@x.test\r\nSubject: pedido " +
                    QByteArray::number(i) + "\r\nMessage-ID: <m" + QByteArray::number(i) +
                    "@cliente.test>\r\n\r\nPase el #TELEFONO:Ferreteria# por favor\r\n");

        // The token command the user configures. The program's own helper
        // ("recepcion-email --token ana@empresa.test", against a local
        // authorisation server) takes this place in the test of the helper.
        pruebas::EscribirArchivo(config + QStringLiteral("/recepcion-email/recepcion.conf"),
                                 "[smtp]\ntoken = " + guion.toUtf8() + "\n");
        // Owner-only read and write keeps the file in a mode the program accepts for its local
        // configuration.
        QFile::setPermissions(config + QStringLiteral("/recepcion-email/recepcion.conf"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Sends every folder the program uses into the temporary directory: data, mail, temp files,
    // and the XDG config and data homes. The offscreen platform lets the Qt program run without a
    // display.
    QProcessEnvironment Entorno() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("RECEPCION_DATOS"), datos);
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
        env.insert(QStringLiteral("TEMP"), temp);
        env.insert(QStringLiteral("TMP"), temp);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg-datos")));
        return env;
    }
    void ComandoDeToken(const QByteArray& cuerpo) {
        // The script path is the one named in recepcion.conf. Rewriting it between runs lets the
        // same configuration give a failing command and then a working one.
        pruebas::EscribirArchivo(guion, "#!/bin/sh\n" + cuerpo + "\n");
        // The owner-execute bit is needed so the path can be run directly as a command.
        QFile::setPermissions(guion, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // An unattended reception of Cuenta. The last argument names the GESTION database and user
    // ANA, whose SMTP settings the replies use.
    Salida Recibir() { return Correr({QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta,
                                      QStringLiteral("@DbName=GESTION;@Usuario=ANA;")}); }
    Salida Correr(const QStringList& argumentos) {
        QProcess p;
        p.setProcessEnvironment(Entorno());
        p.start(QStringLiteral(RUTA_PROGRAMA), argumentos);
        p.waitForFinished(60000);
        // A crash maps to -1, so a test that expects 0 or 3 fails instead of reading a meaningless
        // code.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    // One more customer asking for the phone number.
    void LlegaPedido(int n) {
        // n must differ from the numbers used before (1 and 2 in SetUp) so that the file name and
        // Message-ID are new.
        const QString cur = correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
        pruebas::EscribirArchivo(cur + QStringLiteral("/%1.M%2P1.host:2,S").arg(QDateTime::currentSecsSinceEpoch() - 30).arg(n),
                                 "From: cliente" + QByteArray::number(n) + "@cliente.test\r\nTo: ventas@x.test\r\n"
                                 "Subject: pedido\r\nMessage-ID: <m" + QByteArray::number(n) +
                                     "@cliente.test>\r\n\r\nPase el #TELEFONO:Ferreteria#\r\n");
    }
};

}  // namespace

// The first run fails with the command's own message on stderr. It must still exit 3, keep both
// replies, open no SMTP connection and write CVERR.LOG. The second run sends both replies. A third
// run must not resend them, which the final count of two checks.
TEST_F(RespuestasConToken, UnaOrdenQueFallaDejaLasRespuestasYLaSiguienteLasEnvia) {
    ComandoDeToken("echo 'la autorización de ana@empresa.test caducó o fue revocada: ejecute "
                   "recepcion-email --autorizar ana@empresa.test' >&2\nexit 1");
    const Salida fallida = Recibir();
    EXPECT_EQ(fallida.codigo, 3) << fallida.errores.toStdString();
    // Counting exactly one occurrence ensures the failure is reported once per account, not once
    // per reply.
    EXPECT_EQ(fallida.errores.count(QStringLiteral("No se envían las respuestas automáticas de ana@empresa.test: "
                                                   "la orden del token")),
              1)
        << fallida.errores.toStdString();
    // The report quotes the command's exit code and the first part of its standard error.
    EXPECT_TRUE(fallida.errores.contains(QStringLiteral("terminó con código 1: la autorización de ana@empresa.test "
                                                        "caducó o fue revocada")))
        << fallida.errores.toStdString();
    EXPECT_TRUE(fallida.errores.contains(
        QStringLiteral("Cuenta ventas@x.test: las respuestas automáticas no se enviaron: la orden del token")))
        << fallida.errores.toStdString();
    EXPECT_TRUE(fallida.errores.contains(QStringLiteral("respuestas sin enviar: 2"))) << fallida.errores.toStdString();
    EXPECT_EQ(smtp.Conexiones(), 0);
    EXPECT_TRUE(QFile(temp + QStringLiteral("/CVERR.LOG")).exists());

    ComandoDeToken("echo " + Token.toUtf8());
    const Salida enviada = Recibir();
    EXPECT_EQ(enviada.codigo, 0) << enviada.errores.toStdString();
    EXPECT_TRUE(enviada.errores.contains(QStringLiteral("respuestas enviadas 2"))) << enviada.errores.toStdString();
    // The token the command printed must not be echoed into the program's output.
    EXPECT_FALSE(enviada.errores.contains(Token)) << enviada.errores.toStdString();

    const Salida otra = Recibir();
    EXPECT_EQ(otra.codigo, 0) << otra.errores.toStdString();
    // Still two after three runs: the third run sent nothing again.
    const auto recibidos = smtp.Recibidos();
    ASSERT_EQ(recibidos.size(), 2);
    QStringList destinatarios;
    for (const auto& r : recibidos) {
        // sobre is the envelope the test server records for each message. Its mecanismo field is
        // the authentication mechanism the client used.
        EXPECT_EQ(r.sobre[u"mecanismo"].toString(), QStringLiteral("XOAUTH2"));
        destinatarios << r.sobre[u"rcpt_tos"].toArray().at(0).toString();
    }
    // Sorted because the order in which replies are sent is not fixed.
    destinatarios.sort();
    EXPECT_EQ(destinatarios, (QStringList{QStringLiteral("cliente1@cliente.test"), QStringLiteral("cliente2@cliente.test")}));
    // The error log kept from the failed run must not have gained the token during the later runs.
    EXPECT_FALSE(pruebas::LeerArchivo(temp + QStringLiteral("/CVERR.LOG")).contains(Token.toUtf8()));
}

// The program's own helper as the token command: authorised once through the
// device flow, each run refreshes (tokens live a minute) and keeps the new
// refresh token; once the provider revokes it, the reply waits and the run says so.
TEST_F(RespuestasConToken, ConElAyudanteDelPrograma) {
    pruebas::ServidorOAuth::Opciones opciones;
    // vida = 60 gives access tokens a one-minute life. tokenFijo makes every issued access token
    // equal Token, which the SMTP server accepts.
    opciones.vida = 60;
    opciones.tokenFijo = Token;
    pruebas::ServidorOAuth oauth(opciones);
    ASSERT_TRUE(oauth.Listo()) << oauth.Fallo().toStdString();
    const QString conf = config + QStringLiteral("/recepcion-email/recepcion.conf");
    // The [smtp] token command runs this same program with --token. The [oauth] section points its
    // device and token endpoints at the local server, with the client id the server expects.
    pruebas::EscribirArchivo(
        conf, QStringLiteral("[smtp]\ntoken = %1 --token ana@empresa.test\n\n"
                             "[oauth ana@empresa.test]\nproveedor = microsoft\ncliente = %2\n"
                             "dispositivo = %3\ntoken = %4\n")
                  .arg(QStringLiteral(RUTA_PROGRAMA), opciones.cliente, oauth.Direccion(QStringLiteral("dispositivo")),
                       oauth.Direccion(QStringLiteral("token")))
                  .toUtf8());
    QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // --autorizar performs the device flow once. The refresh token obtained here is the one the
    // first reception renews from.
    const Salida autorizada = Correr({QStringLiteral("--autorizar"), QStringLiteral("ana@empresa.test")});
    ASSERT_EQ(autorizada.codigo, 0) << autorizada.errores.toStdString();

    const Salida primera = Recibir();
    EXPECT_EQ(primera.codigo, 0) << primera.errores.toStdString();
    EXPECT_TRUE(primera.errores.contains(QStringLiteral("respuestas enviadas 2"))) << primera.errores.toStdString();

    LlegaPedido(3);
    const Salida segunda = Recibir();
    EXPECT_EQ(segunda.codigo, 0) << segunda.errores.toStdString();
    EXPECT_TRUE(segunda.errores.contains(QStringLiteral("respuestas enviadas 1"))) << segunda.errores.toStdString();
    // Each refresh used the refresh token the one before it received.
    const auto renovaciones = oauth.PeticionesToken(QStringLiteral("refresh_token"));
    // At least one refresh per reception run is expected.
    ASSERT_GE(renovaciones.size(), 2);
    QStringList usadas;
    for (const auto& r : renovaciones) {
        EXPECT_EQ(r.value(u"resultado").toString(), QStringLiteral("ok")) << QJsonDocument(r).toJson().toStdString();
        usadas << r.value(u"refresh_token").toString();
    }
    // Removing duplicates and comparing sizes proves that no refresh token was presented twice, so
    // each run stored the new one it received.
    usadas.removeDuplicates();
    EXPECT_EQ(usadas.size(), renovaciones.size());

    // From here the server refuses refreshes, as a provider does for a revoked authorisation.
    oauth.Comportamiento({{QStringLiteral("revocado"), true}});
    LlegaPedido(4);
    const Salida revocada = Recibir();
    EXPECT_EQ(revocada.codigo, 3) << revocada.errores.toStdString();
    EXPECT_TRUE(revocada.errores.contains(QStringLiteral("autorice con: recepcion-email --autorizar ana@empresa.test")))
        << revocada.errores.toStdString();
    EXPECT_TRUE(revocada.errores.contains(QStringLiteral("respuestas sin enviar: 1"))) << revocada.errores.toStdString();
    // Three messages: two from the first run and one from the second. Request 4 stays unsent.
    EXPECT_EQ(smtp.Recibidos().size(), 3);
    for (const auto& r : smtp.Recibidos()) EXPECT_EQ(r.sobre[u"mecanismo"].toString(), QStringLiteral("XOAUTH2"));
}
