// Who gets a mail command answered, through a real import and the local SMTP
// server: the allowed senders, the provider's word on a forged one, and the
// hourly limits a crowd of addresses runs into. Every message is stored. And
// what a silent mail server or a state file that cannot be used does to them.
#include "ApoyoPruebas.h"
#include "BuzonPrueba.h"
#include "RespuestasPrueba.h"
#include "common/FechaServidor.h"
#include "estado/BandejaSalida.h"
#include "estado/Estado.h"
#include "estado/PorResponder.h"
#include "estado/RespuestasDebidas.h"
#include "reception/EnviarMail.h"
#include "reception/LeerOutlook.h"
#include "reception/ReenvioRespuestas.h"
#include "reception/ResponderDejados.h"
#include "reception/ResultadoRecepcion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <QJsonArray>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

using namespace reception;

namespace {

// The account's domain and the user's (ana@empresa.test) are the company's.
const QString Cuenta = QStringLiteral("ventas@tienda.test");
// Setting key listing who may ask by mail: addresses, "@domain" entries separated by semicolons,
// or "*" for everyone.
const QString Remitentes = QStringLiteral("EMAIL_COMANDOS_REMITENTES");
// When set, its value is the server identifier an Authentication-Results line must carry to be
// heeded, as the cases below show.
const QString Autenticacion = QStringLiteral("EMAIL_COMANDOS_AUTENTICACION");

class ComandosDeRemitentes : public pruebas::ConBaseDeNegocio {
protected:
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::ServidorSmtp servidor{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};
    // A mailbox for Cuenta in the folder RECEPCION_CORREO names, which is the folder LeerOutlook
    // imports from.
    pruebas::BuzonPrueba bandeja{dir.filePath(QStringLiteral("correo")), Cuenta};
    // Numbers each delivered message, giving it its own subject and a later delivery time.
    int entregados = 0;
    // How many log lines LineasNuevas has already returned.
    qsizetype lineasLeidas = 0;

    void SetUp() override {
        ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        // This customer's description and phone are the data the #TELEFONO:almacen# command is
        // answered with.
        Sql(QStringLiteral(
            "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C001', 'Almacen Central')"));
        Sql(QStringLiteral(
            "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO) VALUES ('C001', '912345678')"));
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
        QDir().mkpath(vista.adjuntos);
        vista.cuentas = Cuenta;
    }

    // nullptr removes the setting.
    static void Ajuste(const QString& clave, const char* valor) {
        // Deleting first means a setting from an earlier case never survives when valor is
        // nullptr; Literal quotes the key for SQL.
        Sql(QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE Clave = %1").arg(Literal(clave)));
        if (valor)
            common::GrabaDfg(clave, QString::fromUtf8(valor), QString(), false,
                             QStringLiteral("DATOS"), true);
    }
    void Entregar(const QString& de, const QByteArray& cabeceras = {}) {
        // Delivery time is the fixed moment minus 3000 s plus n. The first message comes 2999 s
        // before it and each later one a second after the last, so the order is kept.
        const int n = ++entregados;
        bandeja.Agregar(pruebas::MensajeTexto(
                            QStringLiteral("consulta %1").arg(n), de,
                            QStringLiteral("el telefono #TELEFONO:almacen# gracias"), cabeceras),
                        pruebas::MomentoFijo().addSecs(-3000 + n));
    }
    // The date strings are outputs the tests do not check. Any prompt fails the test and is
    // cleared, so the next import reports only its own.
    void Importar() {
        QString fd, fh;
        LeerOutlook(vista, Cuenta, vista.adjuntos, fd, fh);
        for (const auto& p : prompts->Preguntas())
            ADD_FAILURE() << "aviso: " << p.texto.toStdString();
        prompts->Limpiar();
    }
    static int Filas() {
        platform::db::Recordset rs;
        common::Datos().AbrirRecordset(QStringLiteral("SELECT COUNT(*) AS n FROM V_MA_EMAILMOV"),
                                       rs);
        return rs.Fields(QStringLiteral("n")).Value().toInt();
    }
    // The log lines written since the last call.
    QStringList LineasNuevas() {
        // Lines end in CRLF and empty pieces are dropped. With 5 lines read earlier and 7 now, mid
        // returns the last 2 and the mark becomes 7.
        const QStringList todas =
            QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG"))))
                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList nuevas = todas.mid(lineasLeidas);
        lineasLeidas = todas.size();
        return nuevas;
    }
    // Envelope recipients of every message the server received from index desde on, so a test sees
    // only the replies since its mark.
    QStringList Destinatarios(qsizetype desde) const {
        QStringList a;
        for (const auto& r : servidor.Recibidos().mid(desde))
            for (const auto& d : r.sobre[u"rcpt_tos"].toArray()) a << d.toString();
        return a;
    }
};

// One Authentication-Results header per value, kept in the given order: the first value ends up
// topmost.
QByteArray Resultados(const QList<QByteArray>& valores) {
    QByteArray r;
    for (const QByteArray& v : valores) r += "Authentication-Results: " + v + "\r\n";
    return r;
}

}  // namespace

// With no list, the account's and the user's domains are allowed, compared without case, while a
// subdomain of them is not. A list replaces that default, and "*" opens to all. With the
// identifier set, only lines with exactly that identifier count. The topmost such line decides,
// and it must give dmarc=pass or dkim=pass with header.d equal to the sender's domain.
TEST_F(ComandosDeRemitentes, SoloSeRespondeAQuienPuedePreguntar) {
    // An entry with a null aviso must be answered; otherwise it must produce one log line
    // containing aviso and the sender.
    const struct {
        const char* caso;
        const char* lista;          // EMAIL_COMANDOS_REMITENTES; nullptr: missing
        const char* autenticacion;  // EMAIL_COMANDOS_AUTENTICACION; nullptr: missing
        const char* de;
        QByteArray cabeceras;
        const char* aviso;  // a piece of the log line; nullptr: answered
    } casos[] = {
        {"sin ajuste, dominio de la cuenta", nullptr, nullptr, "marta@tienda.test", {}, nullptr},
        {"sin ajuste, dominio del usuario", nullptr, nullptr, "Pedro@EMPRESA.test", {}, nullptr},
        {"sin ajuste, un extraño",
         nullptr,
         nullptr,
         "extrano@fuera.test",
         {},
         "no es de un dominio de la empresa"},
        {"sin ajuste, subdominio propio",
         nullptr,
         nullptr,
         "x@mal.tienda.test",
         {},
         "no es de un dominio"},
        {"dirección de la lista",
         "jefe@socio.test; @cliente.test",
         nullptr,
         "JEFE@socio.test",
         {},
         nullptr},
        {"dominio de la lista",
         "jefe@socio.test; @cliente.test",
         nullptr,
         "luis@cliente.test",
         {},
         nullptr},
        {"fuera de la lista",
         "jefe@socio.test; @cliente.test",
         nullptr,
         "otro@socio.test",
         {},
         "no está en EMAIL_COMANDOS_REMITENTES"},
        {"con lista, el dominio propio ya no basta",
         "@cliente.test",
         nullptr,
         "marta@tienda.test",
         {},
         "no está en EMAIL_COMANDOS_REMITENTES"},
        {"abierto a todos", "*", nullptr, "extrano@fuera.test", {}, nullptr},
        {"verificado por dmarc", "@cliente.test", "mx.tienda.test", "luis@cliente.test",
         Resultados({"mx.tienda.test; spf=pass smtp.mailfrom=cliente.test; dmarc=pass "
                     "header.from=cliente.test"}),
         nullptr},
        {"dmarc=fail", "@cliente.test", "mx.tienda.test", "luis@cliente.test",
         Resultados({"mx.tienda.test; dkim=none; dmarc=fail (p=reject) header.from=cliente.test"}),
         "dmarc=fail"},
        {"dkim=pass del dominio del remitente", "@cliente.test", "mx.tienda.test",
         "luis@cliente.test",
         Resultados(
             {"mx.tienda.test;\r\n\tdkim=pass (2048-bit key) header.d=cliente.test header.s=s1"}),
         nullptr},
        {"dkim=pass de otro dominio", "@cliente.test", "mx.tienda.test", "luis@cliente.test",
         Resultados({"mx.tienda.test; dkim=pass header.d=envios-masivos.test"}),
         "no da dmarc=pass ni dkim=pass"},
        {"otro id falsificado encima", "@cliente.test", "mx.tienda.test", "luis@cliente.test",
         Resultados({"mx.tienda.test.falso; dmarc=pass header.from=cliente.test",
                     "mx.falso.test; dkim=pass header.d=cliente.test",
                     "mx.tienda.test; dmarc=fail"}),
         "dmarc=fail"},
        {"otro id encima, el real verifica", "@cliente.test", "mx.tienda.test", "luis@cliente.test",
         Resultados({"mx.falso.test; dmarc=fail header.from=cliente.test",
                     "mx.tienda.test; dmarc=pass header.from=cliente.test"}),
         nullptr},
        {"falsificado debajo del real", "@cliente.test", "mx.tienda.test", "luis@cliente.test",
         Resultados(
             {"mx.tienda.test; dmarc=none", "mx.tienda.test; dmarc=pass header.from=cliente.test"}),
         "no da dmarc=pass"},
        {"sin Authentication-Results",
         "@cliente.test",
         "mx.tienda.test",
         "luis@cliente.test",
         {},
         "no hay cabecera Authentication-Results"},
        {"verificado pero fuera de la lista", "@cliente.test", "mx.tienda.test", "x@fuera.test",
         Resultados({"mx.tienda.test; dmarc=pass header.from=fuera.test"}),
         "no está en EMAIL_COMANDOS_REMITENTES"},
    };
    // The table is printed only for reading; no assertion depends on it.
    std::printf("%-42s | %-20s | %-10s | %s\n", "caso", "remitente", "respondido",
                "Authentication-Results (de arriba abajo)");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Both settings are rewritten for every case, so none carries over from the case before.
        Ajuste(Remitentes, c.lista);
        Ajuste(Autenticacion, c.autenticacion);
        // Marks taken before delivery. The LineasNuevas call discards log lines from earlier
        // cases.
        const int filas = Filas();
        const auto enviados = servidor.Recibidos().size();
        LineasNuevas();
        Entregar(QString::fromUtf8(c.de), c.cabeceras);
        Importar();
        EXPECT_EQ(Filas(), filas + 1);  // stored either way
        const QStringList destinatarios = Destinatarios(enviados);
        const QStringList lineas = LineasNuevas();
        // An answered case must reply exactly to the sender as written, with no log line.
        if (!c.aviso) {
            EXPECT_EQ(destinatarios, QStringList{QString::fromUtf8(c.de)});
            EXPECT_TRUE(lineas.isEmpty()) << lineas.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(destinatarios.isEmpty());
            ASSERT_EQ(lineas.size(), 1) << lineas.join(u'\n').toStdString();
            EXPECT_TRUE(lineas[0].contains(QString::fromUtf8(c.aviso))) << lineas[0].toStdString();
            EXPECT_TRUE(lineas[0].contains(QString::fromUtf8(c.de))) << lineas[0].toStdString();
        }
        // simplified joins folded headers, and each header name becomes " / ". mid(3) drops the
        // leading " / ", so headers a and b print as "a / b".
        std::printf("%-42s | %-20s | %-10s | %s\n", c.caso, c.de,
                    destinatarios.isEmpty() ? "no" : "sí",
                    c.cabeceras.isEmpty() ? "-"
                                          : c.cabeceras.simplified()
                                                .replace("Authentication-Results: ", " / ")
                                                .mid(3)
                                                .constData());
    }
}

// Each address stays under its own limit, yet a crowd of them would not:
// one domain and all senders together have limits of their own.
TEST_F(ComandosDeRemitentes, UnaMultitudNoPasaDeLosLimites) {
    // With every sender allowed, only the hourly limits can stop a reply.
    Ajuste(Remitentes, "*");
    for (int i = 0; i < 30; ++i) Entregar(QStringLiteral("c%1@multitud.test").arg(i));
    Importar();
    // Thirty addresses of one domain: RespuestasPorHoraDominio are answered and each of the others
    // logs the domain limit.
    EXPECT_EQ(servidor.Recibidos().size(), RespuestasPorHoraDominio);
    EXPECT_EQ(LineasNuevas().filter(QStringLiteral("EMAIL_RESPUESTAS_HORA_DOMINIO")).size(),
              30 - RespuestasPorHoraDominio);

    // A hundred addresses of as many domains: the total stops them.
    for (int i = 0; i < 100; ++i) Entregar(QStringLiteral("c@d%1.test").arg(i));
    Importar();
    EXPECT_EQ(servidor.Recibidos().size(), RespuestasPorHoraTotal);
    EXPECT_EQ(LineasNuevas().filter(QStringLiteral("EMAIL_RESPUESTAS_HORA_TOTAL")).size(),
              100 - (RespuestasPorHoraTotal - RespuestasPorHoraDominio));
    // All 130 messages are stored, answered or not.
    EXPECT_EQ(Filas(), 130);
    std::printf(
        "multitud: 30 direcciones de un dominio y 100 de cien dominios, %lld respuestas (límites "
        "%d y %d)\n",
        static_cast<long long>(servidor.Recibidos().size()), RespuestasPorHoraDominio,
        RespuestasPorHoraTotal);
}

// A run that stopped left its marks: the next one answers them under the
// senders allowed now.
TEST_F(ComandosDeRemitentes, LasRespuestasDejadasSiguenLaMismaRegla) {
    Ajuste(Remitentes, "@cliente.test");
    // The marks are written in a child process that leaves through _exit, skipping normal
    // shutdown, as a run that stopped would.
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        estado::AnotarPorResponder(Cuenta,
                                   {QStringLiteral("e1"), QStringLiteral("luis@cliente.test"),
                                    QStringLiteral("#TELEFONO:almacen#")});
        estado::AnotarPorResponder(Cuenta, {QStringLiteral("e2"), QStringLiteral("x@fuera.test"),
                                            QStringLiteral("#TELEFONO:almacen#")});
        ::_exit(0);
    }
    int fin = 0;
    ::waitpid(hijo, &fin, 0);
    // Both messages are already stored, so only the reply is owed.
    Sql(QStringLiteral(
            "INSERT INTO V_MA_EMAILMOV (UIDL, CuentaEmail) VALUES ('e1', %1), ('e2', %1)")
            .arg(Literal(Cuenta)));
    LineasNuevas();
    ResponderDejados(vista, Cuenta);
    EXPECT_EQ(Destinatarios(0), QStringList{QStringLiteral("luis@cliente.test")});
    const QStringList lineas = LineasNuevas();
    ASSERT_EQ(lineas.size(), 1) << lineas.join(u'\n').toStdString();
    EXPECT_TRUE(lineas[0].contains(QStringLiteral("x@fuera.test")));
    // Nothing is left to take afterwards, whether it was answered or refused.
    EXPECT_TRUE(estado::TomarPorResponder(Cuenta).isEmpty());
}

// A server that accepts the connection and never greets: every message is
// stored before any reply is tried, the run gives its replies the time
// recepcion.conf says, and the replies go in a later run.
TEST_F(ComandosDeRemitentes, UnServidorMudoNoDetieneLaImportacion) {
    // The configuration is read from the test directory. "plazo = 2" gives the run's replies 2 s.
    pruebas::VariableEntorno config{"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config"))};
    QDir().mkpath(dir.filePath(QStringLiteral("config/recepcion-email")));
    const QString conf = dir.filePath(QStringLiteral("config/recepcion-email/recepcion.conf"));
    pruebas::EscribirArchivo(conf, "[respuestas]\nplazo = 2\n");
    QFile(conf).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QDateTime ahora = QDateTime::currentDateTime();
    // The test clock starts at real current time, so it can later be moved 61 s forward.
    common::EstablecerReloj([&ahora] { return ahora; });
    Ajuste(Remitentes, "*");
    reception::Resultado() = {};
    Entregar(QStringLiteral("luis@cliente.test"));
    Entregar(QStringLiteral("eva@cliente.test"));
    // A message without a command: stored, never answered.
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("sin orden"), QStringLiteral("juan@cliente.test"),
                                          QStringLiteral("buenos dias")),
                    pruebas::MomentoFijo().addSecs(-1000));
    // The server accepts connections but never greets.
    servidor.Comportamiento({{QStringLiteral("mudo"), true}});

    QElapsedTimer reloj;
    reloj.start();
    {
        // The turn lives until the closing brace, so the measured time includes its end.
        const TurnoRespuestas turno;
        Importar();
    }
    const qint64 ms = reloj.elapsed();
    EXPECT_EQ(Filas(), 3);
    EXPECT_TRUE(servidor.Recibidos().isEmpty());
    // Far below the five minutes the server would be waited for.
    EXPECT_LT(ms, 30'000);
    // Both owed replies count as not sent. One was tried and timed out after 2 s; the other was
    // never tried, as the two log lines below show.
    EXPECT_EQ(reception::Resultado().respuestasNoEnviadas, 2);
    const QStringList lineas = LineasNuevas();
    EXPECT_EQ(lineas.filter(QStringLiteral("no respondió en los 2 s")).size(), 1)
        << lineas.join(u'\n').toStdString();
    EXPECT_EQ(lineas.filter(QStringLiteral("1 respuestas automáticas no se intentaron")).size(), 1)
        << lineas.join(u'\n').toStdString();
    std::printf("servidor mudo: 3 filas guardadas y la importación terminada en %lld ms (plazo 2 s)\n",
                static_cast<long long>(ms));

    // The next run, the server back: both go, once.
    servidor.Comportamiento({});
    // 61 s later, past the first retry wait of the outbox.
    ahora = ahora.addSecs(61);
    {
        const TurnoRespuestas turno;
        Importar();
        // The import finds nothing new to store, and ReenviarPendientes sends the queued replies.
        ReenviarPendientes(vista);
    }
    EXPECT_EQ(Filas(), 3);
    QStringList destinatarios = Destinatarios(0);
    destinatarios.sort();
    EXPECT_EQ(destinatarios, (QStringList{QStringLiteral("eva@cliente.test"), QStringLiteral("luis@cliente.test")}));
    // The outbox is left empty.
    EXPECT_FALSE(estado::TomarPendiente());
    // The empty function restores the default clock.
    common::EstablecerReloj({});
}

// A state file that cannot be written (here another user's): no reply goes
// without its row there. The message that asks for one is stored and its
// reply noted apart; when even that cannot be written, it waits in the
// inbox. Either way, once the file is usable the reply goes, once, and a
// new state file does not answer it again.
TEST_F(ComandosDeRemitentes, SinEstadoNoSaleNingunaRespuesta) {
    Ajuste(Remitentes, "*");
    // Encoded path of the state file, for the POSIX calls below.
    const QByteArray archivo = QFile::encodeName(estado::ArchivoEstado());
    const struct {
        const char* caso;
        bool anotable;  // the file of replies owed can be written
        // Without a usable state file, case one stores both messages, noting the reply elsewhere.
        // Case two stores only the message without a command; the other stays in the inbox.
        int filas;      // new rows of the run without the state file
    } casos[] = {
        {"respuesta anotada aparte", true, 2},
        {"tampoco se puede anotar", false, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const int antes = Filas();
        const qsizetype enviados = servidor.Recibidos().size();
        reception::Resultado() = {};
        // Each case starts from a usable state file.
        ASSERT_TRUE(estado::SePuedeEscribir());
        // Put in place as another program would: a new file, another owner.
        const QByteArray copia = archivo + ".copia";
        // Copied and renamed over the original, so the path gets a new file owned by another user
        // id.
        ASSERT_TRUE(QFile::copy(estado::ArchivoEstado(), QString::fromLocal8Bit(copia)));
        ASSERT_EQ(::chown(copia.constData(), ::geteuid() + 1, ::getegid()), 0);
        ASSERT_EQ(::rename(copia.constData(), archivo.constData()), 0);
        // A directory at that path keeps the file of replies owed from being written.
        if (!c.anotable) QDir().mkpath(estado::ArchivoRespuestasDebidas());

        Entregar(QStringLiteral("luis@cliente.test"));
        bandeja.Agregar(
            pruebas::MensajeTexto(QString::fromUtf8(c.caso), QStringLiteral("juan@cliente.test"),
                                  QStringLiteral("buenos dias")),
            pruebas::MomentoFijo().addSecs(-1000));
        Importar();
        EXPECT_EQ(Filas(), antes + c.filas);
        // No reply leaves while the state file is unusable.
        EXPECT_EQ(servidor.Recibidos().size(), enviados);
        EXPECT_FALSE(reception::Resultado().estadoInutilizable.isEmpty());
        const QStringList lineas = LineasNuevas();
        EXPECT_EQ(lineas.filter(QStringLiteral("No se puede usar el estado del programa")).size(),
                  1)
            << lineas.join(u'\n').toStdString();

        // Ownership is returned and the directory removed before the usable runs.
        ASSERT_EQ(::chown(archivo.constData(), ::geteuid(), ::getegid()), 0);
        QDir(estado::ArchivoRespuestasDebidas()).removeRecursively();
        // Usable again: answered once, and never again, also by a new state file.
        for (const char* vez : {"utilizable", "otra vez", "estado nuevo"}) {
            SCOPED_TRACE(vez);
            if (QByteArray(vez) == "estado nuevo") QFile::remove(estado::ArchivoEstado());
            reception::Resultado() = {};
            Importar();
            EXPECT_EQ(Filas(), antes + 2);
            EXPECT_EQ(Destinatarios(enviados), QStringList{QStringLiteral("luis@cliente.test")});
            EXPECT_TRUE(reception::Resultado().estadoInutilizable.isEmpty());
        }
        // The owed reply has been used up, so its file is gone.
        EXPECT_FALSE(QFileInfo::exists(estado::ArchivoRespuestasDebidas()));
    }
}

// A program killed after noting a reply apart and before storing the row:
// the next run stores the message and answers it, once.
TEST_F(ComandosDeRemitentes, UnaRespuestaAnotadaSinSuFilaSaleUnaVez) {
    Ajuste(Remitentes, "*");
    Entregar(QStringLiteral("luis@cliente.test"));
    // Entry id of the message just delivered, which the owed reply is keyed to.
    const QString entrada = bandeja.Items().Item(1).EntryID();
    ASSERT_TRUE(estado::AnotarRespuestaDebida(Cuenta, {entrada, QStringLiteral("luis@cliente.test"),
                                                       QStringLiteral("#TELEFONO:almacen#")}));
    // Two imports: the first stores the row and answers, the second must do neither again.
    for (int vez = 0; vez < 2; ++vez) {
        Importar();
        EXPECT_EQ(Filas(), 1);
        EXPECT_EQ(Destinatarios(0), QStringList{QStringLiteral("luis@cliente.test")});
    }
}
