// The unattended reception whose replies go with an OAuth2 token: a token
// command that fails keeps every reply in the outbox, says so once and ends
// with 3; the next run with a working command sends each reply once.
#include "ApoyoPruebas.h"
#include "ServidorPrueba.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");
const QString Token = QStringLiteral("ya29.token-de-prueba");

struct Salida {
    int codigo;
    QString errores;
};

class RespuestasConToken : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString datos = dir.filePath(QStringLiteral("datos"));
    QString correo = dir.filePath(QStringLiteral("correo"));
    QString adjuntos = dir.filePath(QStringLiteral("adjuntos"));
    QString temp = dir.filePath(QStringLiteral("temp"));
    QString config = dir.filePath(QStringLiteral("config"));
    QString guion = dir.filePath(QStringLiteral("token.sh"));
    pruebas::ServidorSmtp smtp{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};

    void SetUp() override {
        ASSERT_TRUE(smtp.Listo()) << smtp.Fallo().toStdString();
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
        p.start(QStringLiteral(RUTA_SQL), {QStringLiteral("--crear"), QStringLiteral("GESTION"), sql});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        // Two customers ask for a phone number: two replies.
        const QString cur = correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
        QDir().mkpath(cur);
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
        QFile::setPermissions(config + QStringLiteral("/recepcion-email/recepcion.conf"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QProcessEnvironment Entorno() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("RECEPCION_DATOS"), datos);
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
        env.insert(QStringLiteral("TEMP"), temp);
        env.insert(QStringLiteral("TMP"), temp);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        return env;
    }
    void ComandoDeToken(const QByteArray& cuerpo) {
        pruebas::EscribirArchivo(guion, "#!/bin/sh\n" + cuerpo + "\n");
        QFile::setPermissions(guion, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    Salida Recibir() {
        QProcess p;
        p.setProcessEnvironment(Entorno());
        p.start(QStringLiteral(RUTA_PROGRAMA), {QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta,
                                                QStringLiteral("@DbName=GESTION;@Usuario=ANA;")});
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
};

}  // namespace

TEST_F(RespuestasConToken, UnaOrdenQueFallaDejaLasRespuestasYLaSiguienteLasEnvia) {
    ComandoDeToken("echo 'la autorización de ana@empresa.test caducó o fue revocada: ejecute "
                   "recepcion-email --autorizar ana@empresa.test' >&2\nexit 1");
    const Salida fallida = Recibir();
    EXPECT_EQ(fallida.codigo, 3) << fallida.errores.toStdString();
    EXPECT_EQ(fallida.errores.count(QStringLiteral("No se envían las respuestas automáticas de ana@empresa.test: "
                                                   "la orden del token")),
              1)
        << fallida.errores.toStdString();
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
    EXPECT_FALSE(enviada.errores.contains(Token)) << enviada.errores.toStdString();

    const Salida otra = Recibir();
    EXPECT_EQ(otra.codigo, 0) << otra.errores.toStdString();
    const auto recibidos = smtp.Recibidos();
    ASSERT_EQ(recibidos.size(), 2);
    QStringList destinatarios;
    for (const auto& r : recibidos) {
        EXPECT_EQ(r.sobre[u"mecanismo"].toString(), QStringLiteral("XOAUTH2"));
        destinatarios << r.sobre[u"rcpt_tos"].toArray().at(0).toString();
    }
    destinatarios.sort();
    EXPECT_EQ(destinatarios, (QStringList{QStringLiteral("cliente1@cliente.test"), QStringLiteral("cliente2@cliente.test")}));
    EXPECT_FALSE(pruebas::LeerArchivo(temp + QStringLiteral("/CVERR.LOG")).contains(Token.toUtf8()));
}
