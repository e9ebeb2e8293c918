// Sending through a real SMTP server: what arrives, and the failure numbers
// the sender's messages are keyed on.
#include "ServidorPrueba.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

using namespace platform::smtp;
using pruebas::ServidorSmtp;

namespace {

Mensaje MensajePara(const std::shared_ptr<Configuracion>& configuracion) {
    Mensaje m;
    m.To = QStringLiteral("cliente@ejemplo.com");
    m.From = QStringLiteral("José Núñez<jose@ejemplo.es>");
    m.Subject = QStringLiteral("RESPUESTA AUTOMÁTICA: teléfono del almacén");
    m.HTMLBody = QStringLiteral("<p>Teléfono de Almacén : 912 345 678</p>");
    m.Configuration = configuracion;
    return m;
}

// The body is read back with CRLF line ends; dropping every \r lets it compare with HTMLBody,
// written with \n.
QString SinRetornos(QString texto) { return texto.remove(QLatin1Char('\r')); }

}  // namespace

TEST(MensajeSmtp, EntregaTextoEspanolCodificadoEnSieteBits) {
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // The body then gains a line of a single dot and a line of 200 ñ, 400 bytes in UTF-8; both
    // must arrive unchanged despite the end-of-data marker and the 78-character line limit checked
    // below.
    Mensaje m = MensajePara(pruebas::ConfiguracionPara({.puerto = servidor.Puerto()}));
    // A line of one dot and a long line: the dialogue and line limits must not cut them.
    m.HTMLBody += QStringLiteral("\n.\n<p>") + QString(200, QChar(0x00F1)) + QStringLiteral("</p>\n");
    // The extra header is checked twice: in the server's parsed view and as a raw header line.
    m.AgregarCabecera(QStringLiteral("Auto-Submitted"), QStringLiteral("auto-replied"));

    const auto error = pruebas::ErrorAlEnviar(m);
    // ErrorAlEnviar gives the number and description; 0 means the message was sent, and the other
    // checks depend on it.
    ASSERT_EQ(error.Numero, 0) << error.Descripcion.toStdString();

    const auto recibidos = servidor.Recibidos();
    ASSERT_EQ(recibidos.size(), 1);
    // sobre is the server's parsed view of the envelope and headers; crudo, used below, is the
    // bytes as received.
    const QJsonObject s = recibidos[0].sobre;
    EXPECT_EQ(s[u"mail_from"].toString(), QStringLiteral("jose@ejemplo.es"));
    EXPECT_EQ(s[u"rcpt_tos"].toArray().size(), 1);
    EXPECT_EQ(s[u"rcpt_tos"][0].toString(), m.To);
    EXPECT_EQ(s[u"subject"].toString(), m.Subject);
    EXPECT_EQ(s[u"from_nombre"].toString(), QStringLiteral("José Núñez"));
    EXPECT_EQ(s[u"to"].toString(), m.To);
    EXPECT_EQ(s[u"auto_submitted"].toString(), QStringLiteral("auto-replied"));
    EXPECT_EQ(s[u"content_type"].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(s[u"charset"].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(SinRetornos(s[u"cuerpo"].toString()), m.HTMLBody);

    const QByteArray crudo = recibidos[0].crudo;
    // Every byte of the raw message must be 7-bit, so non-ASCII text can only travel as encoded
    // words or a transfer encoding.
    for (const char c : crudo) ASSERT_EQ(c & 0x80, 0) << "8-bit byte in the message";
    // Splitting on \n leaves \r at the end of each line; it is not counted against the 78.
    for (const QByteArray& linea : crudo.split('\n'))
        EXPECT_LE(linea.size() - (linea.endsWith('\r') ? 1 : 0), 78);
    // Header section, unfolded: long encoded headers may continue on the next line.
    const QString cabeceras = QString::fromLatin1(crudo.left(crudo.indexOf("\r\n\r\n") + 2))
                                  .replace(QStringLiteral("\r\n "), QStringLiteral(" "));
    // MultilineOption makes ^ and $ match at each header line; lines still end in \r before \n,
    // which is why each pattern ends in \r$.
    const auto Tiene = [&](const QString& patron) {
        return QRegularExpression(patron, QRegularExpression::MultilineOption).match(cabeceras).hasMatch();
    };
    // The display name must be a single UTF-8 encoded word followed by a space and the address in
    // angle brackets, although the From given had no space.
    EXPECT_TRUE(Tiene(QStringLiteral("^From: =\\?UTF-8\\?[BbQq]\\?[^?]+\\?= <jose@ejemplo\\.es>\\r$")))
        << cabeceras.toStdString();
    EXPECT_TRUE(Tiene(QStringLiteral("^Subject: .*=\\?UTF-8\\?")));
    EXPECT_TRUE(Tiene(QStringLiteral("^Date: \\w{3}, \\d{1,2} \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\\r$")));
    // Both Message-ID and Message-Id spellings pass; the domain must be the sender's, ejemplo.es.
    EXPECT_TRUE(Tiene(QStringLiteral("^Message-I[Dd]: <[^@>\\s]+@ejemplo\\.es>\\r$")));
    EXPECT_TRUE(Tiene(QStringLiteral("^MIME-Version: 1\\.0\\r$")));
    EXPECT_TRUE(Tiene(QStringLiteral("^Content-Type: text/html; charset=UTF-8\\r$")));
    // Either transfer encoding passes, as long as the 7-bit and line-length checks above also
    // hold.
    EXPECT_TRUE(Tiene(QStringLiteral("^Content-Transfer-Encoding: (quoted-printable|base64)\\r$")));
    EXPECT_TRUE(Tiene(QStringLiteral("^Auto-Submitted: auto-replied\\r$")));
}

TEST(MensajeSmtp, AutenticacionConUsuarioYClave) {
    // The password has accented letters, so login must carry it as UTF-8 for the right password to
    // match.
    ServidorSmtp servidor({.usuario = QStringLiteral("almacen@ejemplo.es"), .clave = QStringLiteral("sécrèta")});
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    struct Caso {
        const char* nombre;
        QString usuario;
        QString clave;
        long numero;
    } casos[] = {
        {"clave correcta", QStringLiteral("almacen@ejemplo.es"), QStringLiteral("sécrèta"), 0},
        {"clave incorrecta", QStringLiteral("almacen@ejemplo.es"), QStringLiteral("otra"), ErrCdo::EnvioRechazado},
        {"sin autenticar", QString(), QString(), ErrCdo::EnvioRechazado},
    };
    // The server keeps every message across cases, so esperados counts deliveries so far and a
    // refused case must not add one.
    int esperados = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Mensaje m = MensajePara(pruebas::ConfiguracionPara(
            {.puerto = servidor.Puerto(), .usuario = caso.usuario, .clave = caso.clave}));
        const auto error = pruebas::ErrorAlEnviar(m);
        EXPECT_EQ(error.Numero, caso.numero) << error.Descripcion.toStdString();
        if (caso.numero == 0) ++esperados;
        else EXPECT_FALSE(error.Descripcion.isEmpty());
        const auto recibidos = servidor.Recibidos();
        ASSERT_EQ(recibidos.size(), esperados);
        if (caso.numero == 0) {
            // The server records which user logged in, and it must be the one configured.
            EXPECT_EQ(recibidos.last().sobre[u"usuario"].toString(), caso.usuario);
        }
    }
}

// With a token the login is XOAUTH2 whatever else the server offers, and
// the password never goes, not even to a server that offers nothing a token
// may go by.
TEST(MensajeSmtp, InicioConTokenOAuth2) {
    const QString usuario = QStringLiteral("almacen@ejemplo.es");
    const QString bueno = QStringLiteral("ya29.token-de-prueba");
    ServidorSmtp servidor({.usuario = usuario, .clave = QStringLiteral("sécrèta")});
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    struct Caso {
        const char* nombre;
        QJsonArray mecanismos;  // empty: all four
        QString token;
        long numero;
        bool auth;  // AUTH was sent
        bool sinMecanismo;
        const char* descripcion;
    } casos[] = {
        {"XOAUTH2 y OAUTHBEARER ofrecidos", {}, bueno, 0, true, false, ""},
        {"LOGIN y XOAUTH2, como Microsoft", {QStringLiteral("LOGIN"), QStringLiteral("XOAUTH2")}, bueno, 0,
         true, false, ""},
        {"token que el servidor no acepta", {}, QStringLiteral("ya29.caducado"), ErrCdo::EnvioRechazado, true,
         false, "token OAuth2"},
        {"sin XOAUTH2 ofrecido", {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")}, bueno,
         ErrCdo::EnvioRechazado, false, true, "XOAUTH2"},
    };
    qsizetype entregados = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Only the token bueno is accepted; when mecanismos is given, it replaces what the server
        // offers.
        QJsonObject comportamiento{{QStringLiteral("tokens"), QJsonArray{bueno}}};
        if (!c.mecanismos.isEmpty()) comportamiento[QStringLiteral("mecanismos")] = c.mecanismos;
        servidor.Comportamiento(comportamiento);
        // Ordenes accumulates across cases, so the AUTH count before the send is taken; the
        // difference shows whether this send issued AUTH.
        const qsizetype auths = servidor.Ordenes().filter(QStringLiteral("AUTH")).size();
        Mensaje m = MensajePara(pruebas::ConfiguracionPara({.puerto = servidor.Puerto(),
                                                            .usuario = usuario,
                                                            .clave = QStringLiteral("sécrèta"),
                                                            .token = c.token}));
        const auto error = pruebas::ErrorAlEnviar(m);
        const ResultadoEnvio& r = m.UltimoEnvio();
        EXPECT_EQ(error.Numero, c.numero) << error.Descripcion.toStdString();
        // conToken is set whenever a token is configured, even when the send fails.
        EXPECT_TRUE(r.conToken);
        // In the last case there is no XOAUTH2 to use, so no AUTH goes out and the password is not
        // used instead.
        EXPECT_EQ(r.sinMecanismo, c.sinMecanismo);
        EXPECT_EQ(servidor.Ordenes().filter(QStringLiteral("AUTH")).size(), auths + (c.auth ? 1 : 0));
        // An empty expected text is contained in any description, so the two delivering cases pass
        // here whatever their description says.
        EXPECT_TRUE(error.Descripcion.contains(QString::fromUtf8(c.descripcion))) << error.Descripcion.toStdString();
        if (c.numero == 0) ++entregados;
        const auto recibidos = servidor.Recibidos();
        ASSERT_EQ(recibidos.size(), entregados);
        if (c.numero == 0) {
            EXPECT_EQ(recibidos.last().sobre[u"mecanismo"].toString(), QStringLiteral("XOAUTH2"));
            EXPECT_EQ(recibidos.last().sobre[u"usuario"].toString(), usuario);
        } else {
            // Every refusal in this table happens at login.
            EXPECT_EQ(static_cast<int>(r.fase), static_cast<int>(Fase::Autenticacion));
        }
    }
}

TEST(MensajeSmtp, FallosAntesDeEntregar) {
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // vivo is the listening port, so only the From or the server name can make those cases fail.
    const int vivo = servidor.Puerto();
    struct Caso {
        const char* nombre;
        QString servidor;
        int puerto;
        QString from;
        // The first three cases must fail to connect: a closed port, an empty server name, and a
        // name carrying CRLF and an SMTP verb; the other five must be refused for their From,
        // which is empty, blank, without an address, with two addresses, or carrying CRLF.
        long numero;
    } casos[] = {
        {"servidor caído", QStringLiteral("127.0.0.1"), pruebas::PuertoCerrado(), QStringLiteral("A<a@ejemplo.es>"), ErrCdo::SinConexion},
        {"servidor vacío", QString(), vivo, QStringLiteral("A<a@ejemplo.es>"), ErrCdo::SinConexion},
        {"nombre de servidor con salto", QStringLiteral("127.0.0.1\r\nRCPT"), vivo, QStringLiteral("A<a@ejemplo.es>"), ErrCdo::SinConexion},
        {"sin From", QStringLiteral("127.0.0.1"), vivo, QString(), ErrCdo::SinRemitente},
        {"From en blanco", QStringLiteral("127.0.0.1"), vivo, QStringLiteral("  "), ErrCdo::SinRemitente},
        {"From sin usuario", QStringLiteral("127.0.0.1"), vivo, QStringLiteral("Nombre<>"), ErrCdo::SinRemitente},
        {"From con dos direcciones", QStringLiteral("127.0.0.1"), vivo, QStringLiteral("A<a@e.es>, b@e.es"), ErrCdo::SinRemitente},
        {"From con salto", QStringLiteral("127.0.0.1"), vivo, QStringLiteral("A<a@e.es\r\nRCPT TO:<x@y.es>>"), ErrCdo::SinRemitente},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Mensaje m = MensajePara(pruebas::ConfiguracionPara({.servidor = caso.servidor, .puerto = caso.puerto}));
        m.From = caso.from;
        const auto error = pruebas::ErrorAlEnviar(m);
        EXPECT_EQ(error.Numero, caso.numero) << error.Descripcion.toStdString();
    }
    // None of the eight cases opened a connection to the live server: a bad From is refused before
    // connecting, and neither the empty name nor the name with CRLF reached it.
    EXPECT_EQ(servidor.Conexiones(), 0);
}

TEST(MensajeSmtp, SoloRigeLaConfiguracionActualizada) {
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // The message's own configuration, never filled: nothing says how to send.
    Mensaje m = MensajePara(nullptr);
    // An empty Configuracion has no sending method at all, and that is its own error number.
    m.Configuration = std::make_shared<Configuracion>();
    EXPECT_EQ(pruebas::ErrorAlEnviar(m).Numero, ErrCdo::SendUsingNoValido);

    // Shared: a change made through the caller's object and updated is what Send uses.
    m.Configuration = pruebas::ConfiguracionPara({.puerto = pruebas::PuertoCerrado()});
    // Item returns a reference into the shared fields; the new port is written but, until Update,
    // Send still uses the closed port and fails.
    auto& puerto = m.Configuration->Fields().Item(NombreCompleto(NombreCampo::SmtpServerPort));
    puerto = QString::number(servidor.Puerto());
    EXPECT_EQ(pruebas::ErrorAlEnviar(m).Numero, ErrCdo::SinConexion);
    // After Update the changed port takes effect and the same message is delivered.
    m.Configuration->Fields().Update();
    EXPECT_EQ(pruebas::ErrorAlEnviar(m).Numero, 0);
    // Exactly one message arrived: neither failed attempt delivered anything.
    EXPECT_EQ(servidor.Recibidos().size(), 1);
}
