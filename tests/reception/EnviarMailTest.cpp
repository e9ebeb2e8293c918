/*
 * Tests for sending a reply by mail: most tests start a local test SMTP server, save user settings
 * that point at it, call EnviarMail through Envio::Enviar, then check what the server received and
 * which prompts the operator saw. The fixture's vista, prompts, Resultado() and saved settings are
 * shared by each send, so each case sets them (server ready, settings saved, prompts cleared)
 * before sending. Cases cover a normal delivery and its headers, missing settings, each failure's
 * message and title, server refusals quoted in their own words, TLS choices, a silent server
 * cancelled through vista.cancelar, retrying after a lost connection, and the provider table of
 * ElegirProveedor.
 */
#include "reception/EnviarMail.h"
#include "reception/ReenvioRespuestas.h"
#include "reception/ProveedoresCorreo.h"
#include "platform/runtime/Entorno.h"
#include "platform/smtp/Mensaje.h"
#include "platform/smtp/TransporteCurl.h"
#include "reception/ResultadoRecepcion.h"
#include "RespuestasPrueba.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>

using namespace reception;
using pruebas::Ajustes;

namespace {

// Style of the first prompt of every failure; PreguntaError adds Abort/Retry/Ignore to it and is
// the style of the second prompt, where the operator chooses.
constexpr int Critico = platform::ui::Estilo::Critical;
constexpr int PreguntaError = platform::ui::Estilo::AbortRetryIgnore + platform::ui::Estilo::Critical;

// Default recipient; a delivered message must list exactly this address in rcpt_tos.
const QString Cliente = QStringLiteral("cliente@x.test");

class Envio : public pruebas::ConBaseDeNegocio {
protected:
    // The subject and body carry non-ASCII letters so the checks on the received subject and body
    // also cover their encoding.
    void Enviar(const QString& destinatario = Cliente) {
        EnviarMail(vista, QStringLiteral("<p>Hola, ¿qué tal?</p>"), destinatario,
                   QStringLiteral("Respuesta ñ"));
    }
};

pruebas::ServidorSmtp::Opciones ConClave(const QString& tls = QStringLiteral("no")) {
    return {QStringLiteral("ana@empresa.test"), QStringLiteral("secreta"), tls};
}

// Compared whole: the text shown when the server offers no TLS and the login would go to another
// machine.
const QString SinCifradoOfrecido = QStringLiteral(
    "El servidor de correo no ofrece una conexión cifrada (TLS) y la contraseña no se envía sin "
    "cifrar.\r\nRevise el servidor y el puerto de su cuenta (servidor:587, o servidor:465 para TLS "
    "desde el inicio) o use un servidor que ofrezca TLS.");
// Compared whole: the text shown when the server answers 530 asking for STARTTLS.
const QString CifradoExigido = QStringLiteral(
    "El servidor de correo exige una conexión cifrada (TLS) que no se pudo establecer.\r\nRevise el "
    "puerto de su cuenta: servidor:587 (STARTTLS) o servidor:465 (TLS desde el inicio).");

}  // namespace

TEST_F(Envio, LlegaConRemitenteAutenticacionYMarcaDeRespuestaAutomatica) {
    pruebas::ServidorSmtp servidor(ConClave());
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
    // Reset so respuestasNoEnviadas counts only this send.
    Resultado() = {};
    Enviar();
    EXPECT_EQ(Resultado().respuestasNoEnviadas, 0);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    EXPECT_EQ(vista.punteros, 1);
    const auto recibidos = servidor.Recibidos();
    ASSERT_EQ(recibidos.size(), 1);
    const QJsonObject m = recibidos[0].sobre;
    EXPECT_EQ(m[u"usuario"].toString(), QStringLiteral("ana@empresa.test"));
    EXPECT_EQ(m[u"mail_from"].toString(), QStringLiteral("ana@empresa.test"));
    EXPECT_EQ(m[u"rcpt_tos"].toArray(), QJsonArray{Cliente});
    EXPECT_EQ(m[u"to"].toString(), Cliente);
    EXPECT_EQ(m[u"from_nombre"].toString(), QStringLiteral("Ana Pérez"));
    // The display name is checked through from_nombre; here only the address at the end of From.
    EXPECT_TRUE(m[u"from"].toString().endsWith(QStringLiteral("<ana@empresa.test>")));
    EXPECT_EQ(m[u"subject"].toString(), QStringLiteral("Respuesta ñ"));
    EXPECT_EQ(m[u"auto_submitted"].toString(), QStringLiteral("auto-replied"));
    EXPECT_EQ(m[u"content_type"].toString(), QStringLiteral("text/html"));
    // Trimmed because the body arrives with a trailing line break.
    EXPECT_EQ(m[u"cuerpo"].toString().trimmed(), QStringLiteral("<p>Hola, ¿qué tal?</p>"));
}

TEST_F(Envio, SinNombreElRemitenteEsSoloLaDireccion) {
    pruebas::ServidorSmtp servidor(ConClave());
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // An empty name leaves From with the address alone.
    GuardarAjustes({.servidorOtro = En(servidor.Puerto()), .nombre = QString()});
    Enviar();
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    const auto recibidos = servidor.Recibidos();
    ASSERT_EQ(recibidos.size(), 1);
    EXPECT_EQ(recibidos[0].sobre[u"from_nombre"].toString(), QString());
    EXPECT_EQ(recibidos[0].sobre[u"mail_from"].toString(), QStringLiteral("ana@empresa.test"));
}

// Ending the program here would meet the same unanswered command at every
// restart; the sender only tells the operator and returns.
TEST_F(Envio, SinAjustesDelUsuarioAvisaYVuelveSinTerminar) {
    GuardarAjustes({});
    // Renames the users so the saved settings match no user, which is the case this test needs.
    Sql(QStringLiteral("UPDATE ta_usuarios SET Nombre = 'OTRO'"));
    Resultado() = {};
    EXPECT_NO_THROW(Enviar());
    EXPECT_EQ(Resultado().respuestasNoEnviadas, 1);
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_EQ(prompts->Preguntas()[0].texto, QStringLiteral("NO HAY CORREO DE MAIL CONFIGURADO"));
    // Style 0, a plain notice, unlike the Critico style of the send failures.
    EXPECT_EQ(prompts->Preguntas()[0].estilo, 0);
    EXPECT_EQ(prompts->Preguntas()[0].titulo, platform::runtime::NombreEjecutable());
}

TEST_F(Envio, CadaFalloMuestraSuMensajeYSuTitulo) {
    pruebas::ServidorSmtp servidor(ConClave());
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // The live server's address, used by the rows whose fault lies elsewhere.
    const QString vivo = En(servidor.Puerto());
    const QString sinConexion = QStringLiteral(" No hay conexión a internet. Proceso cancelado.");
    const QString alEnviar = QStringLiteral("Error al enviar correo");
    struct Caso {
        const char* nombre;
        Ajustes ajustes;
        QString destinatario;
        long numero;
        QString texto;  // the start of it for the last row
        QString titulo;
    };
    // "Yahoo" is not in the provider table, so no server is chosen even though servidorOtro points
    // at a live one; port 70000 is above 65535 and surfaces as ActualizacionFallida, not as a
    // connection error.
    const Caso casos[] = {
        {"servidor caído", {.servidorOtro = En(pruebas::PuertoCerrado())}, Cliente,
         platform::smtp::ErrCdo::SinConexion, sinConexion, alEnviar},
        {"Otro sin servidor", {.servidorOtro = QString()}, Cliente,
         platform::smtp::ErrCdo::SinConexion, sinConexion, alEnviar},
        {"proveedor desconocido", {.servidor = QStringLiteral("Yahoo"), .servidorOtro = vivo}, Cliente,
         platform::smtp::ErrCdo::SinConexion, sinConexion, alEnviar},
        {"contraseña errónea", {.servidorOtro = vivo, .clave = QStringLiteral("mala")}, Cliente,
         platform::smtp::ErrCdo::EnvioRechazado,
         QStringLiteral("La dirección de correo y/o la contraseña\r\nno son correctas."),
         QStringLiteral(" No se envió el correo ")},
        {"sin usuario no hay From", {.servidorOtro = vivo, .usuario = QString()}, Cliente,
         platform::smtp::ErrCdo::SinRemitente, QStringLiteral("Faltan Datos. Verifique su Configuracion"),
         alEnviar},
        {"puerto imposible", {.servidorOtro = QStringLiteral("127.0.0.1:70000")}, Cliente,
         platform::runtime::Err::ActualizacionFallida,
         QStringLiteral("Los datos de cuenta no son correctos. Por favor verifique la configuración de su Cuenta"),
         QStringLiteral("Aviso al Operador")},
        {"destinatario con RCPT inyectado", {.servidorOtro = vivo},
         QStringLiteral("cliente@x.test\r\nRCPT TO:<otro@x.test>"),
         platform::smtp::ErrCdo::DestinatarioRechazado,
         QStringLiteral("La dirección del destinatario no es válida"),
         QStringLiteral(" No se envió el correo. ")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        GuardarAjustes(c.ajustes);
        prompts->Limpiar();
        // Read before sending so the check below can show the injected recipient opened no
        // connection.
        const int conexiones = servidor.Conexiones();
        Resultado() = {};
        Enviar(c.destinatario);
        EXPECT_EQ(Resultado().respuestasNoEnviadas, 1);
        // The table's message, then the error itself with Abort/Retry/Ignore;
        // the scripted default (Abort) leaves.
        const auto& p = prompts->Preguntas();
        ASSERT_EQ(p.size(), 2);
        EXPECT_TRUE(p[0].texto.startsWith(c.texto)) << p[0].texto.toStdString();
        // For the refused recipient the message goes on past the table's text, so that row
        // compares only the start.
        if (c.numero != platform::smtp::ErrCdo::DestinatarioRechazado) {
            EXPECT_EQ(p[0].texto, c.texto);
        }
        EXPECT_EQ(p[0].estilo, Critico);
        EXPECT_EQ(p[0].titulo, c.titulo);
        EXPECT_EQ(p[1].estilo, PreguntaError);
        // The second prompt starts with "Error N:", N being the row's numero, e.g. "Error 550:"
        // for a code of 550.
        EXPECT_TRUE(p[1].texto.startsWith(QStringLiteral("Error %1:").arg(c.numero)))
            << p[1].texto.toStdString();
        if (c.numero == platform::smtp::ErrCdo::DestinatarioRechazado) {
            EXPECT_EQ(servidor.Conexiones(), conexiones);  // refused before connecting
        }
    }
    // No row delivered anything to the live server.
    EXPECT_TRUE(servidor.Recibidos().isEmpty());
}

// What the operator reads for each answer that ends a send: the login's
// text only for a refused login, otherwise what the server refused in its
// own words.
TEST_F(Envio, TextoDeCadaRechazoPorRespuestaDelServidor) {
    pruebas::ServidorSmtp servidor(ConClave());
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    const QString vivo = En(servidor.Puerto());
    const QString rechazo = QStringLiteral(" No se envió el correo ");
    struct Caso {
        const char* nombre;
        QJsonObject comportamiento;
        QString clave;
        QString texto;
        QString titulo;
    } casos[] = {
        {"421 al saludar", {{QStringLiteral("saludo"), QStringLiteral("421 4.3.2 Servicio no disponible")}},
         QStringLiteral("secreta"),
         QStringLiteral("El servidor de correo no aceptó la conexión por ahora. Su respuesta: 421 4.3.2 Servicio no disponible"),
         rechazo},
        {"451 al remitente", {{QStringLiteral("MAIL"), QStringLiteral("451 4.3.0 Intente luego")}},
         QStringLiteral("secreta"),
         QStringLiteral("El servidor de correo no aceptó el remitente por ahora. Su respuesta: 451 4.3.0 Intente luego"),
         rechazo},
        {"550 al destinatario", {{QStringLiteral("RCPT"), QStringLiteral("550 5.1.1 Usuario desconocido")}},
         QStringLiteral("secreta"),
         QStringLiteral("El servidor de correo no aceptó el destinatario. Su respuesta: 550 5.1.1 Usuario desconocido"),
         rechazo},
        {"552 al mensaje", {{QStringLiteral("DATA"), QStringLiteral("552 5.3.4 Mensaje demasiado grande")}},
         QStringLiteral("secreta"),
         QStringLiteral("El servidor de correo no aceptó el mensaje. Su respuesta: 552 5.3.4 Mensaje demasiado grande"),
         rechazo},
        {"535 al iniciar sesión", {}, QStringLiteral("mala"),
         QStringLiteral("La dirección de correo y/o la contraseña\r\nno son correctas."), rechazo},
        {"530 pide STARTTLS", {{QStringLiteral("MAIL"), QStringLiteral("530 5.7.0 Must issue a STARTTLS command first")}},
         QStringLiteral("secreta"), CifradoExigido, rechazo},
        {"corte tras el mensaje", {{QStringLiteral("cortar_tras_datos"), true}}, QStringLiteral("secreta"),
         QStringLiteral(" No hay conexión a internet. Proceso cancelado."), QStringLiteral("Error al enviar correo")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Set anew for each row: the server answers the named step with the given reply; the 535
        // row passes an empty object and fails through the wrong password instead.
        servidor.Comportamiento(c.comportamiento);
        GuardarAjustes({.servidorOtro = vivo, .clave = c.clave});
        prompts->Limpiar();
        Enviar();
        const auto& p = prompts->Preguntas();
        ASSERT_EQ(p.size(), 2);
        EXPECT_EQ(p[0].texto, c.texto);
        EXPECT_EQ(p[0].titulo, c.titulo);
        EXPECT_EQ(p[0].estilo, Critico);
    }
}

// A server that takes the connection and never answers: the loop keeps
// running (a timer keeps firing) and "Cancelar" ends the send at once,
// without a prompt; the reply waits in the outbox for a later try.
// "Otro" against what the server offers: TLS whenever there is some, and
// the password never in plain text to another machine. The test servers
// listen on 127.0.0.1 only, so "remoto" makes loopback count as another
// machine and "465" makes the server's random port count as 465.
TEST_F(Envio, SesionSmtpSegunLoQueOfreceElServidor) {
    // Points the TLS client at the test certificate so the handshake with the test server can
    // succeed.
    pruebas::VariableEntorno ca(platform::smtp::VariableCa, pruebas::CertificadoPrueba().certificado);
    // With STARTTLS only these two commands travel before encryption; the login and the message
    // follow under TLS.
    const QStringList hastaStartTls{QStringLiteral("EHLO"), QStringLiteral("STARTTLS")};
    struct Caso {
        const char* nombre;
        QString ofrece;        // the server's TLS: "no", "starttls" (required) or "implicito"
        bool remoto;
        bool puerto465;
        QStringList enClaro;   // the verbs sent before TLS, QUIT left out
        QString aviso;         // empty when the reply went out
    };
    const Caso casos[] = {
        {"STARTTLS exigido, local", QStringLiteral("starttls"), false, false, hastaStartTls, {}},
        {"STARTTLS exigido, remoto", QStringLiteral("starttls"), true, false, hastaStartTls, {}},
        {"TLS implícito en 465, remoto", QStringLiteral("implicito"), true, true, {}, {}},
        {"sin TLS, local", QStringLiteral("no"), false, false,
         {QStringLiteral("EHLO"), QStringLiteral("AUTH"), QStringLiteral("MAIL"), QStringLiteral("RCPT"),
          QStringLiteral("DATA")},
         {}},
        {"sin TLS, remoto", QStringLiteral("no"), true, false, {QStringLiteral("EHLO")}, SinCifradoOfrecido},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pruebas::ServidorSmtp servidor(ConClave(c.ofrece));
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        // When puerto465 is false puertoImplicito keeps the library's own value, so the server's
        // random port is not taken for implicit TLS.
        pruebas::ReglasTlsDePrueba reglas(
            {.localComoRemoto = c.remoto,
             .puertoImplicito = c.puerto465 ? servidor.Puerto() : platform::smtp::PuertoTlsImplicito});
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        prompts->Limpiar();
        Enviar();

        QStringList enClaro;
        // Orders sent before TLS are recorded as "claro VERB"; section keeps everything after the
        // first space, so "claro EHLO" gives "EHLO".
        for (const QString& orden : servidor.Ordenes())
            if (orden.startsWith(QStringLiteral("claro ")) && orden != QStringLiteral("claro QUIT"))
                enClaro.append(orden.section(QLatin1Char(' '), 1));
        EXPECT_EQ(enClaro, c.enClaro);
        const auto recibidos = servidor.Recibidos();
        if (c.aviso.isEmpty()) {
            EXPECT_TRUE(prompts->Preguntas().isEmpty());
            ASSERT_EQ(recibidos.size(), 1);
            // The message crossed TLS exactly when the server offered some form of it.
            EXPECT_EQ(recibidos[0].sobre[u"tls"].toBool(), c.ofrece != QStringLiteral("no"));
            EXPECT_EQ(recibidos[0].sobre[u"usuario"].toString(), QStringLiteral("ana@empresa.test"));
        } else {
            // Refused after EHLO: the password and the message never left in clear.
            EXPECT_TRUE(recibidos.isEmpty());
            const auto& p = prompts->Preguntas();
            ASSERT_EQ(p.size(), 2);
            EXPECT_EQ(p[0].texto, c.aviso);
            EXPECT_EQ(p[0].titulo, QStringLiteral(" No se envió el correo "));
            // The second prompt repeats the reason: the password is not sent unencrypted.
            EXPECT_TRUE(p[1].texto.contains(QStringLiteral("no se envía sin cifrar")))
                << p[1].texto.toStdString();
        }
    }
}

TEST_F(Envio, ServidorMudoNoCongelaYCancelarLoTermina) {
    pruebas::ServidorSmtp servidor(ConClave());
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    servidor.Comportamiento({{QStringLiteral("mudo"), true}});
    GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
    int vueltas = 0;
    QTimer temporizador;
    // Each tick at 50 ms proves the event loop still runs while the send waits; the 30th, about
    // 1.5 s in, asks to cancel.
    QObject::connect(&temporizador, &QTimer::timeout, [&] {
        if (++vueltas == 30) vista.cancelar = -1;
    });
    temporizador.start(50);
    QElapsedTimer reloj;
    reloj.start();
    Enviar();
    EXPECT_GE(vueltas, 30);
    // Far below any network timeout: cancelling ended the wait at once.
    EXPECT_LT(reloj.elapsed(), 5'000);
    // A cancel shows no prompt, unlike a failure.
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    EXPECT_TRUE(servidor.Recibidos().isEmpty());

    servidor.Comportamiento({});
    // Cleared so the resend is not cancelled as well.
    vista.cancelar = 0;
    // The clock moves 120 s past the fixed moment before ReenviarPendientes; with the server
    // answering again, the reply left in the outbox arrives once.
    const QDateTime despues = pruebas::MomentoFijo().addSecs(120);
    common::EstablecerReloj([despues] { return despues; });
    ReenviarPendientes(vista);
    EXPECT_EQ(servidor.Recibidos().size(), 1);
}

TEST_F(Envio, ReintentarTrasFaltaDeConexionRepiteSoloElEnvio) {
    pruebas::ServidorSmtp servidor(ConClave());
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    GuardarAjustes({.servidorOtro = En(pruebas::PuertoCerrado())});
    int errores = 0;
    // Prompts that offer no choice are answered OK; the first error prompt changes the settings
    // and asks to retry, any later one ignores.
    prompts->AlPreguntar([&](const platform::ui::Pregunta& p) {
        if (p.estilo != PreguntaError) return platform::ui::Respuesta::OK;
        // The settings now point at a live server: a retry that read them
        // again would deliver.
        if (++errores == 1) {
            GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
            return platform::ui::Respuesta::Retry;
        }
        return platform::ui::Respuesta::Ignore;
    });
    Enviar();

    const auto& p = prompts->Preguntas();
    // Two rounds of message plus question: the retry failed like the first try.
    ASSERT_EQ(p.size(), 4);
    for (int i : {0, 2}) EXPECT_EQ(p[i].texto, QStringLiteral(" No hay conexión a internet. Proceso cancelado."));
    // No connection reached the live server, so the retry used the settings read before it, not
    // the ones saved in the handler.
    EXPECT_EQ(servidor.Conexiones(), 0);
    EXPECT_TRUE(servidor.Recibidos().isEmpty());
}

TEST(Proveedores, TablaDeEleccion) {
    struct Caso {
        QString eleccion, otro, servidor, puerto;
        bool ssl;
        bool soloToken = false;
    };
    // Constants from ProveedoresCorreo, so the table checks the choice and the port, not the host
    // names.
    const QString hotmail = QString::fromLatin1(ServidorHotmail);
    const QString gmail = QString::fromLatin1(ServidorGmail);
    // The choice ignores case; Hotmail ignores the other host and accepts only a token; an "Otro"
    // host is split at its colon only when a port follows, so "mail.x.test:" and "::1" stay whole
    // with port 25; an unknown or empty choice gives neither host nor port.
    const Caso casos[] = {
        {QStringLiteral("Hotmail"), {}, hotmail, QStringLiteral("25"), true, true},
        {QStringLiteral("HOTMAIL"), QStringLiteral("x.test"), hotmail, QStringLiteral("25"), true, true},
        {QStringLiteral("gmail"), {}, gmail, QStringLiteral("465"), true},
        {QStringLiteral("Otro"), QStringLiteral("mail.x.test"), QStringLiteral("mail.x.test"), QStringLiteral("25"), false},
        {QStringLiteral("otro"), QStringLiteral("mail.x.test:587"), QStringLiteral("mail.x.test"), QStringLiteral("587"), false},
        {QStringLiteral("Otro"), QStringLiteral("mail.x.test:"), QStringLiteral("mail.x.test:"), QStringLiteral("25"), false},
        {QStringLiteral("Otro"), QStringLiteral("::1"), QStringLiteral("::1"), QStringLiteral("25"), false},
        {QStringLiteral("Otro"), {}, {}, QStringLiteral("25"), false},
        {QStringLiteral("Yahoo"), QStringLiteral("mail.x.test"), {}, {}, false},
        {{}, {}, {}, {}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.eleccion + QLatin1Char('|') + c.otro).toStdString());
        const ProveedorSmtp p = ElegirProveedor(c.eleccion, c.otro);
        EXPECT_EQ(p.servidor, c.servidor);
        EXPECT_EQ(p.puerto, c.puerto);
        EXPECT_EQ(p.ssl, c.ssl);
        EXPECT_EQ(p.soloToken, c.soloToken);
    }
}
