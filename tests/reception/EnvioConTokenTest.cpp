// Replies sent with an OAuth2 token from the command the user configured,
// and the faults only the configuration can mend (a command that gives no
// token, a provider that takes no password): one line, the reply kept in
// the outbox until the mend, never sent with the password in its place.
#include "RespuestasPrueba.h"
#include "ApoyoPruebas.h"
#include "common/ConfiguracionLocal.h"
#include "reception/EnviarMail.h"
#include "reception/ReenvioRespuestas.h"
#include "reception/ResultadoRecepcion.h"
#include "reception/TokenEnvio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <sys/stat.h>

using namespace reception;
using namespace std::chrono_literals;

namespace {

const QString Usuario = QStringLiteral("ana@empresa.test");
const QString Bueno = QStringLiteral("ya29.token-de-prueba");
const QString LineaDelFallo = QStringLiteral("No se envían las respuestas automáticas de ana@empresa.test: ");

// A token command: a script of the test's own.
QString Guion(const QString& ruta, const QByteArray& cuerpo) {
    QDir().mkpath(QFileInfo(ruta).path());
    pruebas::EscribirArchivo(ruta, "#!/bin/sh\n" + cuerpo + "\n");
    QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ruta;
}

class EnvioConToken : public pruebas::ConBaseDeNegocio {
protected:
    pruebas::ServidorSmtp servidor{{Usuario, QStringLiteral("secreta")}};
    QDateTime ahora = pruebas::MomentoFijo();
    QString bueno, caducado;  // token commands

    void SetUp() override {
        ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        common::EstablecerReloj([this] { return ahora; });
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        Aceptar();
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        bueno = Guion(dir.filePath(QStringLiteral("bueno.sh")), "echo " + Bueno.toUtf8());
        caducado = Guion(dir.filePath(QStringLiteral("caducado.sh")),
                         "echo 'la autorización de ana@empresa.test caducó o fue revocada: ejecute "
                         "recepcion-email --autorizar ana@empresa.test' >&2\nexit 1");
        Resultado() = {};
    }
    // The server takes the password and the good token.
    void Aceptar(QJsonObject comportamiento = {}) {
        comportamiento[QStringLiteral("tokens")] = QJsonArray{Bueno};
        servidor.Comportamiento(comportamiento);
    }
    // The user's recepcion.conf, as README tells to write it; empty: none.
    void Configurar(const QString& texto) {
        const QString ruta = common::RutaConfiguracionLocal();
        if (texto.isEmpty()) {
            QFile::remove(ruta);
            return;
        }
        QDir().mkpath(QFileInfo(ruta).path());
        pruebas::EscribirArchivo(ruta, texto.toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), 0600), 0);
    }
    void Responder() {
        EnviarMail(vista, QStringLiteral("<p>Teléfono de Almacén : 1</p>"), QStringLiteral("cliente@x.test"),
                   QStringLiteral("RESPUESTA AUTOMATICA"));
    }
    // One tick's turn of the outbox, some seconds later.
    void Tic(qint64 segundos) {
        ahora = ahora.addSecs(segundos);
        const TurnoRespuestas turno;
        ReenviarPendientes(vista);
    }
    QStringList Fallos() const {
        QFile f(dir.filePath(QStringLiteral("temp/CVERR.LOG")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts).filter(LineaDelFallo);
    }
};

}  // namespace

// The sender's own section wins over [smtp], an empty value in it means the
// password, and another sender's section does not count.
TEST_F(EnvioConToken, ElTokenSustituyeALaClaveSegunElRemitente) {
    const struct {
        const char* nombre;
        QString configuracion;
        QString mecanismo;
    } casos[] = {
        {"sin recepcion.conf", {}, QStringLiteral("PLAIN")},
        {"[smtp] token", QStringLiteral("[smtp]\ntoken = ") + bueno, QStringLiteral("XOAUTH2")},
        {"la sección del remitente manda",
         QStringLiteral("[smtp]\ntoken = %1\n[smtp ANA@Empresa.test]\ntoken = %2\n").arg(caducado, bueno),
         QStringLiteral("XOAUTH2")},
        {"vacía para el remitente: la contraseña",
         QStringLiteral("[smtp]\ntoken = %1\n[smtp ana@empresa.test]\ntoken =\n").arg(caducado),
         QStringLiteral("PLAIN")},
        {"sección de otro remitente", QStringLiteral("[smtp otro@empresa.test]\ntoken = ") + caducado,
         QStringLiteral("PLAIN")},
    };
    qsizetype entregados = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Configurar(c.configuracion);
        Responder();
        EXPECT_TRUE(prompts->Preguntas().isEmpty());
        const auto recibidos = servidor.Recibidos();
        ASSERT_EQ(recibidos.size(), ++entregados);
        EXPECT_EQ(recibidos.last().sobre[u"mecanismo"].toString(), c.mecanismo);
        EXPECT_EQ(recibidos.last().sobre[u"usuario"].toString(), Usuario);
    }
    EXPECT_TRUE(Fallos().isEmpty());
}

// The providers' answers that mean "no passwords here", and a token the
// server does not take: no prompt, one line naming the fix, and the reply
// waits as after a passing failure, so once mended it goes. Any other
// refused login keeps its message and is not tried again.
TEST_F(EnvioConToken, CadaRechazoQueSoloArreglaLaConfiguracionDiceQueHacer) {
    const QString otroToken =
        Guion(dir.filePath(QStringLiteral("otro.sh")), "echo ya29.de-otra-cuenta");
    const struct {
        const char* nombre;
        QString rechazarClave;  // the server's answer to a password
        QString configuracion;
        QString clave;
        QString queHacer;  // in the line; empty: not a configuration fault
    } casos[] = {
        {"Microsoft, autenticación básica desactivada",
         QStringLiteral("535 5.7.139 Authentication unsuccessful, basic authentication is disabled."), {},
         QStringLiteral("secreta"), QStringLiteral("Microsoft ya no acepta contraseñas en esta cuenta")},
        {"Microsoft 365, sin SMTP AUTH",
         QStringLiteral("550 5.7.30 Basic authentication is not supported for Client Submission."), {},
         QStringLiteral("secreta"), QStringLiteral("Microsoft 365 no acepta contraseñas para enviar")},
        {"Gmail, contraseña de aplicación",
         QStringLiteral("534-5.7.9 Application-specific password required. Learn more at\n"
                        "534 5.7.9 the provider's help page - gsmtp"),
         {}, QStringLiteral("secreta"), QStringLiteral("Gmail exige una contraseña de aplicación")},
        {"Gmail, usuario y contraseña",
         QStringLiteral("535-5.7.8 Username and Password not accepted. Learn more at\n"
                        "535 5.7.8 the provider's help page - gsmtp"),
         {}, QStringLiteral("secreta"), QStringLiteral("Gmail no aceptó el usuario y la contraseña")},
        {"token que el servidor no acepta", {}, QStringLiteral("[smtp]\ntoken = ") + otroToken,
         QStringLiteral("secreta"), QStringLiteral("el servidor de correo no aceptó el token OAuth2")},
        {"contraseña errónea en otro servidor", {}, {}, QStringLiteral("mala"), {}},
    };
    qsizetype entregados = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Aceptar(c.rechazarClave.isEmpty()
                    ? QJsonObject{}
                    : QJsonObject{{QStringLiteral("rechazar_clave"), c.rechazarClave}});
        Configurar(c.configuracion);
        GuardarAjustes({.servidorOtro = En(servidor.Puerto()), .clave = c.clave});
        prompts->Limpiar();
        Resultado() = {};
        const qsizetype antes = Fallos().size();
        Responder();
        EXPECT_EQ(Resultado().respuestasNoEnviadas, 1);
        if (c.queHacer.isEmpty()) {
            ASSERT_FALSE(prompts->Preguntas().isEmpty());
            EXPECT_EQ(prompts->Preguntas()[0].texto,
                      QStringLiteral("La dirección de correo y/o la contraseña\r\nno son correctas."));
            EXPECT_EQ(Fallos().size(), antes);
            EXPECT_TRUE(Resultado().configuracionEnvio.isEmpty());
        } else {
            EXPECT_TRUE(prompts->Preguntas().isEmpty());
            const QStringList fallos = Fallos().mid(antes);
            ASSERT_EQ(fallos.size(), 1);
            EXPECT_TRUE(fallos[0].contains(c.queHacer)) << fallos[0].toStdString();
            EXPECT_TRUE(fallos[0].contains(QStringLiteral("Proveedores"))) << fallos[0].toStdString();
            // The server's own answer, every line of it.
            if (!c.rechazarClave.isEmpty()) {
                EXPECT_TRUE(fallos[0].contains(c.rechazarClave.section(u'\n', -1))) << fallos[0].toStdString();
            }
            // The same line on the status label.
            EXPECT_TRUE(vista.estado.startsWith(LineaDelFallo)) << vista.estado.toStdString();
            EXPECT_TRUE(fallos[0].trimmed().endsWith(vista.estado)) << vista.estado.toStdString();
            EXPECT_FALSE(Resultado().configuracionEnvio.isEmpty());
        }
        // Mended: the password, or the right token, goes through.
        Aceptar();
        Configurar(c.configuracion.isEmpty() ? QString() : QStringLiteral("[smtp]\ntoken = ") + bueno);
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        Tic(61);
        if (!c.queHacer.isEmpty()) ++entregados;
        EXPECT_EQ(servidor.Recibidos().size(), entregados);
        Tic(3600);
        EXPECT_EQ(servidor.Recibidos().size(), entregados);
    }
}

// "Hotmail" takes no password: without a token command nothing is tried, not
// even a connection. Every connection the sender opens here goes through a
// SOCKS proxy that is the test server, so an attempt would show among its
// connections, and nothing leaves this machine.
TEST_F(EnvioConToken, HotmailSinTokenNoSeConectaYDiceQueConfigurar) {
    pruebas::VariableEntorno proxy{"all_proxy", QStringLiteral("socks5h://127.0.0.1:%1").arg(servidor.Puerto())};
    pruebas::VariableEntorno sinExcepciones{"no_proxy", QString()};
    GuardarAjustes({.servidor = QStringLiteral("Hotmail")});
    Responder();
    EXPECT_EQ(servidor.Conexiones(), 0);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    const QStringList fallos = Fallos();
    ASSERT_EQ(fallos.size(), 1);
    EXPECT_TRUE(fallos[0].contains(QStringLiteral("Hotmail (Outlook.com) no acepta contraseñas")))
        << fallos[0].toStdString();
    EXPECT_TRUE(fallos[0].contains(QStringLiteral("«token = orden» en la sección [smtp] de ") +
                                   common::RutaConfiguracionLocal()))
        << fallos[0].toStdString();

    // Kept: the next run after the mend tries it, through the probe.
    Configurar(QStringLiteral("[smtp]\ntoken = ") + bueno);
    Tic(1);
    EXPECT_EQ(servidor.Conexiones(), 1);
}

// In a run a fault is said once and the replies after it are not tried:
// the failing command runs once, not once per reply.
TEST_F(EnvioConToken, UnaOrdenQueFallaSeDiceUnaVezPorTurno) {
    const QString cuenta = dir.filePath(QStringLiteral("veces"));
    const QString contado =
        Guion(dir.filePath(QStringLiteral("contado.sh")), "echo x >> '" + cuenta.toUtf8() + "'\nexit 2");
    Configurar(QStringLiteral("[smtp]\ntoken = ") + contado);
    {
        const TurnoRespuestas turno;
        for (int i = 0; i < 3; ++i) Responder();
    }
    EXPECT_EQ(pruebas::LeerArchivo(cuenta), QByteArray("x\n"));
    EXPECT_EQ(Fallos().size(), 1);
    EXPECT_EQ(Resultado().respuestasNoEnviadas, 3);
    EXPECT_EQ(servidor.Conexiones(), 0);

    Configurar(QStringLiteral("[smtp]\ntoken = ") + bueno);
    Tic(1);
    EXPECT_EQ(servidor.Recibidos().size(), 3);
}

// The command's outcome, run for real: its first line is the token; what
// fails says why with its first line on stderr, never with what it printed.
TEST(TokenEnvio, LaPrimeraLineaEsElToken) {
    QTemporaryDir dir;
    const auto guion = [&](const char* nombre, const QByteArray& cuerpo) {
        return Guion(dir.filePath(QString::fromUtf8(nombre)), cuerpo);
    };
    const struct {
        const char* nombre;
        QString linea;
        std::chrono::milliseconds espera;
        QString token;
        QString fallo;  // the start of it, or a part
    } casos[] = {
        {"primera línea no vacía, sin blancos",
         guion("blancos.sh", "printf '\\n  ya29.a-b_c  \\r\\nsegunda\\n'"), 10s, QStringLiteral("ya29.a-b_c"), {}},
        {"ruta con blancos y un argumento",
         QStringLiteral("\"%1\" ana@empresa.test").arg(guion("con blancos/token.sh", "echo \"tok-$1\"")), 10s,
         QStringLiteral("tok-ana@empresa.test"), {}},
        {"autorización revocada",
         guion("revocada.sh", "echo no-es-un-token\necho 'invalid_grant: la autorización fue revocada' >&2\n"
                              "echo otra >&2\nexit 1"),
         10s, {}, QStringLiteral("terminó con código 1: invalid_grant: la autorización fue revocada")},
        {"sin línea", guion("nada.sh", "exit 0"), 10s, {}, QStringLiteral("no escribió ningún token")},
        {"caracteres de control", guion("control.sh", "printf 'ya29\\001auth=Bearer x\\n'"), 10s, {},
         QStringLiteral("tiene caracteres de control")},
        {"sin respuesta a tiempo", guion("lenta.sh", "sleep 20"), 1s, {},
         QStringLiteral("no dio un token en 1 segundos")},
        {"no existe", dir.filePath(QStringLiteral("no-existe.sh")), 10s, {},
         QStringLiteral("no existe o no se puede ejecutar")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const CredencialEnvio r = TokenDeOrden(c.linea, {}, c.espera);
        EXPECT_EQ(r.token, c.token);
        EXPECT_FALSE(r.cancelado);
        EXPECT_EQ(r.fallo.isEmpty(), c.fallo.isEmpty());
        EXPECT_TRUE(r.fallo.contains(c.fallo)) << r.fallo.toStdString();
        EXPECT_FALSE(r.fallo.contains(QStringLiteral("no-es-un-token"))) << r.fallo.toStdString();
        EXPECT_FALSE(r.fallo.contains(QStringLiteral("ya29"))) << r.fallo.toStdString();
    }
}
