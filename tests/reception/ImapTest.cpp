// Mail from a real IMAP server (a private Dovecot) brought into the store by
// mbsync from the user's recepcion.conf, then imported by the reception cycle.
#include "reception/CicloRecepcion.h"
#include "common/Configuracion.h"
#include "common/ConfiguracionLocal.h"
#include "common/Contexto.h"
#include "platform/db/Recordset.h"
#include "ServidorPrueba.h"
#include "BasePrueba.h"
#include "BuzonPrueba.h"
#include "VistaPrueba.h"
#include "DovecotPrueba.h"
#include "ServidorOAuth.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <iostream>

using namespace reception;

namespace {

class Imap : public pruebas::BasePrueba {
protected:
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::VariableEntorno inicio{"HOME", dir.path()};
    pruebas::VistaPrueba vista;
    CicloRecepcion ciclo{vista};
    QString cuenta = QStringLiteral("ventas@demo.test");
    pruebas::Dovecot& dovecot = pruebas::DovecotCompartido();

    void SetUp() override {
        BasePrueba::SetUp();
        prompts->OkTrasAccion(nullptr);
        ASSERT_TRUE(dovecot.Listo()) << dovecot.Fallo().toStdString();
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        common::Datos().SetBaseDeDatos(QStringLiteral("GESTION"));
        common::Datos().Conectar(false, 3, QString(), true, true);
        common::Contexto().UsuarioLogeado = QStringLiteral("ANA");
        vista.cuentas = cuenta;
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
        QDir().mkpath(vista.adjuntos);
        ciclo.EstablecerCarpetaAdjuntos(vista.adjuntos);
        QDir().mkpath(Bandeja());
    }
    // raiz: the store's root under the test's folder (each workstation has its own).
    QString Bandeja(const QString& raiz = QStringLiteral("correo")) const {
        return dir.filePath(raiz + u'/' + cuenta + QStringLiteral("/Bandeja de entrada"));
    }
    static void Sql(const QString& s) { common::Datos().EjecutarSQL(s); }
    // An mbsync configuration for the account, as the README shows it but
    // without TLS, and the recepcion.conf that runs it.
    void Mbsync(int puerto, const QString& clave, const char* espera = "3",
                const QString& raiz = QStringLiteral("correo")) {
        MbsyncCon(puerto,
                  QStringLiteral("User %1\nPass %2\nAuthMechs LOGIN\n").arg(QLatin1String(pruebas::Dovecot::Usuario), clave),
                  espera, raiz);
    }
    // Further sections of recepcion.conf, written with the synchroniser's.
    QString masConfiguracion;
    // The same, the sign-in given as its lines (User, Pass or PassCmd, AuthMechs).
    void MbsyncCon(int puerto, const QString& acceso, const char* espera, const QString& raiz = QStringLiteral("correo")) {
        const QString rc = dir.filePath(QStringLiteral("mbsyncrc-") + raiz);
        QFile f(rc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("IMAPAccount ventas\nHost 127.0.0.1\nPort %1\n%2SSLType None\n"
                               "\nIMAPStore ventas-servidor\nAccount ventas\n\n"
                               "MaildirStore ventas-local\nPath \"%3/\"\nInbox \"%4\"\n\n"
                               "Channel %5\nFar :ventas-servidor:\nNear :ventas-local:\nPatterns INBOX\n"
                               "Sync Pull\nCreate Near\nExpunge None\nCopyArrivalDate yes\nSyncState *\n")
                    .arg(puerto)
                    .arg(acceso, dir.filePath(raiz + u'/' + cuenta), Bandeja(raiz), cuenta)
                    .toUtf8());
        f.close();
        const QString conf = common::RutaConfiguracionLocal();
        QDir().mkpath(QFileInfo(conf).path());
        QFile c(conf);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write(QStringLiteral("[sincronizar]\ncomando = mbsync -q -c \"%1\" {cuenta}\nespera = %2\n%3")
                    .arg(rc, QLatin1String(espera), masConfiguracion)
                    .toUtf8());
        c.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    static QList<QPair<QString, QString>> Filas() {
        QList<QPair<QString, QString>> filas;
        platform::db::Recordset rs;
        common::Datos().AbrirRecordset(QStringLiteral("SELECT Asunto, FECHAHORA FROM V_MA_EMAILMOV ORDER BY FECHAHORA"), rs);
        for (; !rs.Eof(); rs.MoveNext())
            filas.append({rs.Fields(QStringLiteral("Asunto")).Value().toString(),
                          rs.Fields(QStringLiteral("FECHAHORA")).Value().toString()});
        return filas;
    }
    QStringList LineasLog() {
        QFile f(dir.filePath(QStringLiteral("temp/CVERR.LOG")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

QString Formato(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

}  // namespace

TEST_F(Imap, SincronizaEImportaElPeriodoConSuHoraDeLlegada) {
    pruebas::ServidorSmtp::Opciones opciones;
    opciones.usuario = QStringLiteral("ana@empresa.test");
    opciones.clave = QStringLiteral("secreta");
    pruebas::ServidorSmtp smtp(opciones);
    ASSERT_TRUE(smtp.Listo()) << smtp.Fallo().toStdString();
    Sql(QStringLiteral("INSERT INTO ta_usuarios (Nombre, eMail_Server, email_usuario, email_Password, Email_Nombre, "
                       "email_ServerOtro) VALUES ('ANA', 'Otro', 'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:%1')")
            .arg(smtp.Puerto()));
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C1', 'ALMACEN')"));
    Sql(QStringLiteral("INSERT INTO MA_CUENTASADIC (codigo, TELEFONO) VALUES ('C1', '912345678')"));
    common::GrabaDfg(QStringLiteral("EMAIL_COMANDOS_REMITENTES"), QStringLiteral("@cliente.test"),
                     QString(), false, QStringLiteral("DATOS"), true);

    // Whole seconds: INTERNALDATE has no fraction.
    const QDateTime ahora = pruebas::MomentoFijo();
    struct Mensaje {
        QString asunto;
        QDateTime llegada;
        QString cuerpo;
    };
    const Mensaje mensajes[] = {
        {QStringLiteral("hace 40 dias"), ahora.addDays(-40), QStringLiteral("viejo")},
        {QStringLiteral("hace 3 dias"), ahora.addDays(-3), QStringLiteral("pedido")},
        {QStringLiteral("hace 2 horas"), ahora.addSecs(-7200), QStringLiteral("el telefono #TELEFONO:almacen#")},
    };
    for (const Mensaje& m : mensajes) {
        const QString fallo = dovecot.Agregar(
            pruebas::MensajeTexto(m.asunto, QStringLiteral("cliente@cliente.test"), m.cuerpo), m.llegada);
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
        std::cout << "APPEND " << m.asunto.toStdString() << " INTERNALDATE " << Formato(m.llegada).toStdString() << "\n";
    }
    Mbsync(dovecot.Puerto(), QLatin1String(pruebas::Dovecot::Clave));

    ASSERT_TRUE(ciclo.Recibir(vista.cuentas));
    for (const auto& p : prompts->Preguntas()) ADD_FAILURE() << p.titulo.toStdString() << ": " << p.texto.toStdString();
    EXPECT_TRUE(LineasLog().isEmpty()) << LineasLog().join(u'\n').toStdString();
    const auto filas = Filas();
    for (const auto& f : filas) std::cout << "FILA " << f.first.toStdString() << " FECHAHORA " << f.second.toStdString() << "\n";
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0], qMakePair(mensajes[1].asunto, Formato(mensajes[1].llegada)));
    EXPECT_EQ(filas[1], qMakePair(mensajes[2].asunto, Formato(mensajes[2].llegada)));

    // Again: nothing new on the server, nothing new stored, no second reply.
    ASSERT_TRUE(ciclo.Recibir(vista.cuentas));
    EXPECT_EQ(Filas().size(), 2);
    EXPECT_EQ(smtp.Recibidos().size(), 1);
    EXPECT_TRUE(LineasLog().isEmpty());
}

// Each failure: one line in CVERR.LOG, what the store already holds is still
// imported, and the next tick tries again.
TEST_F(Imap, FallosDelSincronizador) {
    QTcpServer mudo;  // accepts and never answers
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    struct Caso {
        const char* nombre;
        int puerto;
        QString clave;
        const char* espera;
    };
    const Caso casos[] = {
        {"servidor caído", pruebas::PuertoLibre(), QLatin1String(pruebas::Dovecot::Clave), "5"},
        {"clave equivocada", dovecot.Puerto(), QStringLiteral("otra"), "5"},
        {"sin respuesta", mudo.serverPort(), QLatin1String(pruebas::Dovecot::Clave), "1"},
    };
    pruebas::BuzonPrueba bandeja(dir.filePath(QStringLiteral("correo")), cuenta);
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(dir.filePath(QStringLiteral("temp/CVERR.LOG")));
        Mbsync(c.puerto, c.clave, c.espera);
        bandeja.Agregar(pruebas::MensajeTexto(QString::fromUtf8(c.nombre), QStringLiteral("a@b.test"), QStringLiteral("x")),
                        pruebas::MomentoFijo().addSecs(-60));
        ++n;
        ASSERT_TRUE(ciclo.Recibir(vista.cuentas));
        const QStringList log = LineasLog();
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        std::cout << c.nombre << ": " << log[0].toStdString() << "\n";
        EXPECT_TRUE(log[0].contains(cuenta));
        EXPECT_TRUE(prompts->Preguntas().isEmpty());
        EXPECT_EQ(Filas().size(), n);
        ASSERT_TRUE(ciclo.Tick());  // the account is known now
        EXPECT_EQ(LineasLog().size(), 2);
    }
}

// Two workstations, each with its own mbsync and its own store, on one
// database: their copies differ in file names and in the X-TUID mbsync
// writes, yet each message is stored and answered once; also after one of
// them loses its store and its synchroniser's state and syncs it all again.
TEST_F(Imap, CadaPuestoConSuSincronizadorGuardaYRespondeUnaVez) {
    pruebas::ServidorSmtp::Opciones opciones;
    opciones.usuario = QStringLiteral("ana@empresa.test");
    opciones.clave = QStringLiteral("secreta");
    pruebas::ServidorSmtp smtp(opciones);
    ASSERT_TRUE(smtp.Listo()) << smtp.Fallo().toStdString();
    Sql(QStringLiteral("INSERT INTO ta_usuarios (Nombre, eMail_Server, email_usuario, email_Password, Email_Nombre, "
                       "email_ServerOtro) VALUES ('ANA', 'Otro', 'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:%1')")
            .arg(smtp.Puerto()));
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C1', 'ALMACEN')"));
    Sql(QStringLiteral("INSERT INTO MA_CUENTASADIC (codigo, TELEFONO) VALUES ('C1', '912345678')"));
    common::GrabaDfg(QStringLiteral("EMAIL_COMANDOS_REMITENTES"), QStringLiteral("@cliente.test"),
                     QString(), false, QStringLiteral("DATOS"), true);
    for (int i = 0; i < 3; ++i) {
        const QString fallo = dovecot.Agregar(
            pruebas::MensajeTexto(QStringLiteral("puestos %1").arg(i), QStringLiteral("cliente@cliente.test"),
                                  i == 0 ? QStringLiteral("el telefono #TELEFONO:almacen#") : QStringLiteral("nada")),
            pruebas::MomentoFijo().addSecs(-3600 + i));
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    }
    const struct {
        const char* que;
        QString raiz;
        bool perdido;
    } puestos[] = {
        {"puesto a", QStringLiteral("correo-a"), false},
        {"puesto b", QStringLiteral("correo-b"), false},
        {"puesto b, sin su almacén", QStringLiteral("correo-b"), true},
    };
    qsizetype filas = -1, respuestas = -1;
    for (const auto& p : puestos) {
        SCOPED_TRACE(p.que);
        if (p.perdido) {
            ASSERT_TRUE(QDir(dir.filePath(p.raiz)).removeRecursively());
        }
        QDir().mkpath(Bandeja(p.raiz));
        const pruebas::VariableEntorno raiz{"RECEPCION_CORREO", dir.filePath(p.raiz)};
        Mbsync(dovecot.Puerto(), QLatin1String(pruebas::Dovecot::Clave), "3", p.raiz);
        ASSERT_TRUE(ciclo.Recibir(vista.cuentas));
        EXPECT_TRUE(LineasLog().isEmpty()) << LineasLog().join(u'\n').toStdString();
        EXPECT_GE(QDir(Bandeja(p.raiz) + QStringLiteral("/new")).entryList(QDir::Files).size(), 3);
        if (filas < 0) {
            filas = Filas().size();
            respuestas = smtp.Recibidos().size();
            EXPECT_GE(filas, 3);
            EXPECT_GE(respuestas, 1);
        }
        EXPECT_EQ(Filas().size(), filas);
        EXPECT_EQ(smtp.Recibidos().size(), respuestas);
    }
    std::cout << "dos puestos con mbsync: filas " << filas << ", respuestas " << respuestas << "\n";
}

// The account signs in with OAuth2, run as the timer runs it: mbsync asks the
// token command (PassCmd) for an access token and offers it with XOAUTH2
// through the SASL plug-in. A refused token or a failing token command is a
// failed synchronisation, said in the exit status and the summary line, and
// what the store holds is imported all the same.
TEST_F(Imap, SincronizaConUnTokenOauth2) {
    const auto guion = [&](const QString& nombre, const QString& cuerpo) {
        const QString ruta = dir.filePath(nombre);
        pruebas::EscribirArchivo(ruta, (QStringLiteral("#!/bin/sh\n") + cuerpo + u'\n').toUtf8());
        QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return ruta;
    };
    // The program's own helper, authorised once against a local authorisation
    // server that issues the token the IMAP server takes.
    pruebas::ServidorOAuth::Opciones opciones;
    opciones.tokenFijo = QLatin1String(pruebas::Dovecot::Token);
    opciones.vida = 60;  // so every run refreshes
    pruebas::ServidorOAuth oauth(opciones);
    ASSERT_TRUE(oauth.Listo()) << oauth.Fallo().toStdString();
    const QString nombre = QLatin1String(pruebas::Dovecot::UsuarioOauth);
    masConfiguracion = QStringLiteral("\n[oauth %1]\nproveedor = microsoft\ncliente = %2\ndispositivo = %3\ntoken = %4\n")
                           .arg(nombre, opciones.cliente, oauth.Direccion(QStringLiteral("dispositivo")),
                                oauth.Direccion(QStringLiteral("token")));
    const QString ordenToken = QStringLiteral(RUTA_PROGRAMA " --token ") + nombre;
    const QString entornoToken = dir.filePath(QStringLiteral("entorno-del-token"));
    const QString tokenQueFalla = guion(
        QStringLiteral("token-que-falla"),
        QStringLiteral("env > '%1'\necho 'la cuenta no está autorizada' >&2\nexit 1").arg(entornoToken));
    const QString tokenAjeno = guion(QStringLiteral("token-ajeno"), QStringLiteral("echo token-caducado"));
    // A data folder of the user's, as the token command would keep its tokens in.
    const QString datosXdg = dir.filePath(QStringLiteral("xdg-datos"));
    QDir().mkpath(datosXdg);
    const pruebas::VariableEntorno xdgDatos{"XDG_DATA_HOME", datosXdg};
    common::GrabaDfg(QStringLiteral("EMAIL_CARPETAADJUNTOS"), vista.adjuntos + u'/', QString(), false,
                     QStringLiteral("DATOS"), true);

    // The program reads the real clock: whole seconds, as INTERNALDATE has.
    const QDateTime hace = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    const QString fallo = dovecot.Agregar(
        pruebas::MensajeTexto(QStringLiteral("del servidor"), QStringLiteral("cliente@cliente.test"), QStringLiteral("x")),
        hace, pruebas::Dovecot::UsuarioOauth, pruebas::Dovecot::Token);
    ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    pruebas::BuzonPrueba bandeja(dir.filePath(QStringLiteral("correo")), cuenta);
    MbsyncCon(dovecot.Puerto(), QString(), "10");
    {
        QProcess autorizar;
        autorizar.start(QStringLiteral(RUTA_PROGRAMA), {QStringLiteral("--autorizar"), nombre});
        ASSERT_TRUE(autorizar.waitForFinished(60000));
        ASSERT_EQ(autorizar.exitCode(), 0) << autorizar.readAllStandardError().toStdString();
    }

    struct Caso {
        const char* nombre;
        QString orden;
        const char* espera;
        int codigo;
        QStringList enErrores;
        QStringList asuntos;  // what V_MA_EMAILMOV holds afterwards
    };
    const Caso casos[] = {
        // Dovecot keeps the failed XOAUTH2 exchange open and mbsync waits: the time-out ends it.
        {"token rechazado", tokenAjeno, "5", 3,
         {QStringLiteral("la sincronización falló: sin respuesta en 5 segundos: "), QStringLiteral("authentication"),
          QStringLiteral(", sincronización fallida\n")},
         {QStringLiteral("en el almacén 1")}},
        // What the token command says on its error output is what the operator reads.
        {"la orden del token falla", tokenQueFalla, "10", 3,
         {QStringLiteral("la sincronización falló: «mbsync» terminó con código 1: la cuenta no está autorizada"),
          QStringLiteral(", sincronización fallida\n")},
         {QStringLiteral("en el almacén 1"), QStringLiteral("en el almacén 2")}},
        {"token aceptado", ordenToken, "10", 0,
         {QStringLiteral(", sincronización correcta\n")},
         {QStringLiteral("del servidor"), QStringLiteral("en el almacén 1"), QStringLiteral("en el almacén 2"),
          QStringLiteral("en el almacén 3")}},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ++n;
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("en el almacén %1").arg(n), QStringLiteral("a@b.test"),
                                              QStringLiteral("x")),
                        hace.addSecs(n));
        MbsyncCon(dovecot.Puerto(),
                  QStringLiteral("User %1\nAuthMechs XOAUTH2\nPassCmd \"%2\"\n")
                      .arg(QLatin1String(pruebas::Dovecot::UsuarioOauth), c.orden),
                  c.espera);
        QProcess programa;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        programa.setProcessEnvironment(entorno);
        programa.start(QStringLiteral(RUTA_PROGRAMA),
                       {QStringLiteral("--desatendido"), QStringLiteral("--recibir"), cuenta,
                        QStringLiteral("@DbName=GESTION;@Usuario=ANA;")});
        ASSERT_TRUE(programa.waitForFinished(60000));
        const QString errores = QString::fromUtf8(programa.readAllStandardError());
        std::cout << c.nombre << ":\n" << errores.toStdString();
        EXPECT_EQ(programa.exitCode(), c.codigo) << errores.toStdString();
        for (const QString& parte : c.enErrores) EXPECT_TRUE(errores.contains(parte)) << parte.toStdString();
        QStringList asuntos;
        for (const auto& f : Filas()) asuntos << f.first;
        asuntos.sort();
        EXPECT_EQ(asuntos, c.asuntos);
    }
    // The accepted token came from the helper, refreshed for the run.
    EXPECT_FALSE(oauth.PeticionesToken(QStringLiteral("refresh_token")).isEmpty());
    // Through mbsync's shell the token command gets the program's contained
    // environment: where the user's configuration and data are, no parameter line.
    const QByteArray env = pruebas::LeerArchivo(entornoToken);
    std::cout << "entorno de la orden del token:\n" << env.toStdString();
    for (const QByteArray& esperado : {"HOME=" + QFile::encodeName(dir.path()) + '\n',
                                       "XDG_CONFIG_HOME=" + QFile::encodeName(dir.filePath(QStringLiteral("config"))) + '\n',
                                       "XDG_DATA_HOME=" + QFile::encodeName(datosXdg) + '\n'})
        EXPECT_TRUE(env.contains(esperado)) << esperado.toStdString();
    EXPECT_FALSE(env.contains("RECEPCION_")) << env.toStdString();
}
