// TLS against a server with a self-signed certificate: STARTTLS is required
// when SSL is on, and the certificate is checked; and which addresses count
// as this machine's loopback.
#include "ServidorPrueba.h"

#include "ApoyoPruebas.h"
#include "platform/smtp/TransporteCurl.h"

#include <gtest/gtest.h>

using namespace platform::smtp;
using pruebas::ServidorSmtp;

namespace {

Mensaje MensajeCon(const pruebas::Cuenta& cuenta) {
    Mensaje m;
    m.To = QStringLiteral("cliente@ejemplo.com");
    m.From = QStringLiteral("Almacén<almacen@ejemplo.es>");
    m.Subject = QStringLiteral("RESPUESTA AUTOMATICA");
    m.HTMLBody = QStringLiteral("<p>Telefono de Almacen : 912 345 678</p>");
    m.Configuration = pruebas::ConfiguracionPara(cuenta);
    return m;
}

}  // namespace

TEST(SmtpTls, StartTlsConCertificadoDePrueba) {
    ServidorSmtp servidor({.usuario = QStringLiteral("almacen"), .clave = QStringLiteral("clave"),
                           .tls = QStringLiteral("starttls")});
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    pruebas::VariableEntorno ca(VariableCa, pruebas::CertificadoPrueba().certificado);
    Mensaje m = MensajeCon({.puerto = servidor.Puerto(), .ssl = true, .usuario = QStringLiteral("almacen"),
                            .clave = QStringLiteral("clave")});

    const auto error = pruebas::ErrorAlEnviar(m);
    ASSERT_EQ(error.Numero, 0) << error.Descripcion.toStdString();
    const auto recibidos = servidor.Recibidos();
    ASSERT_EQ(recibidos.size(), 1);
    EXPECT_TRUE(recibidos[0].sobre[u"tls"].toBool());
    EXPECT_EQ(recibidos[0].sobre[u"usuario"].toString(), QStringLiteral("almacen"));
}

TEST(SmtpTls, SinCifradoVerificadoNoSeEnvia) {
    ServidorSmtp conTls({.tls = QStringLiteral("starttls")});
    ServidorSmtp sinTls;
    ASSERT_TRUE(conTls.Listo()) << conTls.Fallo().toStdString();
    ASSERT_TRUE(sinTls.Listo()) << sinTls.Fallo().toStdString();
    struct Caso {
        const char* nombre;
        const ServidorSmtp* servidor;
        QString ca;
        long numero;  // libcurl's own code
    } casos[] = {
        // The self-signed certificate is not trusted unless named.
        {"certificado desconocido", &conTls, QString(), 60},
        // SSL on and a server without STARTTLS: never fall back to plain text.
        {"servidor sin STARTTLS", &sinTls, pruebas::CertificadoPrueba().certificado, 64},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::VariableEntorno ca(VariableCa, caso.ca);
        Mensaje m = MensajeCon({.puerto = caso.servidor->Puerto(), .ssl = true});
        const auto error = pruebas::ErrorAlEnviar(m);
        EXPECT_EQ(error.Numero, caso.numero) << error.Descripcion.toStdString();
        EXPECT_FALSE(error.Descripcion.isEmpty());
        EXPECT_TRUE(caso.servidor->Recibidos().isEmpty());
    }
}

// Without a password there is nothing secret to protect: STARTTLS when
// offered, plain text otherwise, on loopback as on any other machine.
TEST(SmtpTls, SinUsuarioCifraSoloSiSeOfrece) {
    pruebas::VariableEntorno ca(VariableCa, pruebas::CertificadoPrueba().certificado);
    pruebas::ReglasTlsDePrueba remoto({.localComoRemoto = true});
    for (const bool ofrece : {false, true}) {
        SCOPED_TRACE(ofrece ? "ofrece STARTTLS" : "sin TLS");
        ServidorSmtp servidor({.tls = ofrece ? QStringLiteral("starttls") : QStringLiteral("no")});
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        Mensaje m = MensajeCon({.puerto = servidor.Puerto()});
        const auto error = pruebas::ErrorAlEnviar(m);
        ASSERT_EQ(error.Numero, 0) << error.Descripcion.toStdString();
        const auto recibidos = servidor.Recibidos();
        ASSERT_EQ(recibidos.size(), 1);
        EXPECT_EQ(recibidos[0].sobre[u"tls"].toBool(), ofrece);
    }
}

TEST(SmtpDireccionLocal, Tabla) {
    const struct {
        const char* direccion;
        bool local;
    } casos[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"126.255.255.255", false},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"::2", false},
        {"::ffff:10.0.0.1", false},
        {"fe80::1", false},
        {"[::1]", false},
        {"localhost", false},
        {"127.0.0.1.ejemplo.com", false},
        {"127.1", false},
        {" 127.0.0.1", false},
        {"", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.direccion);
        EXPECT_EQ(EsDireccionLocal(QString::fromLatin1(c.direccion)), c.local);
    }
    // A name counts by what it resolves to; these need no name server.
    EXPECT_TRUE(EsServidorLocal(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(EsServidorLocal(QStringLiteral("::1")));
    EXPECT_FALSE(EsServidorLocal(QStringLiteral("192.0.2.1")));
    EXPECT_FALSE(EsServidorLocal(QString()));
}
