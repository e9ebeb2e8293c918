// The settings of an authorisation: each provider's addresses and scopes,
// and what recepcion.conf may not point them at.
#include "platform/oauth/Ajustes.h"
#include "platform/oauth/FlujoNavegador.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace platform::oauth;

namespace {

// Missing and empty keys look the same to LeerAjustes, because QHash::value returns an empty
// QString for a key that is not there.
Resultado Leer(const QHash<QString, QString>& claves, Ajustes& a) {
    return LeerAjustes([&](const QString& clave) { return claves.value(clave); }, a);
}

}  // namespace

// The provider's name is matched regardless of case. Given only a provider and a client, the
// provider's own addresses, scope and flow are filled in.
TEST(AjustesOAuth, CadaProveedorTraeSusDireccionesYSuFlujo) {
    Ajustes a;
    ASSERT_TRUE(Leer({{QStringLiteral("proveedor"), QStringLiteral("Microsoft")}, {QStringLiteral("cliente"), QStringLiteral("c")}}, a).Correcto());
    EXPECT_EQ(a.dispositivo, QStringLiteral("https://login.microsoftonline.com/consumers/oauth2/v2.0/devicecode"));
    EXPECT_EQ(a.token, QStringLiteral("https://login.microsoftonline.com/consumers/oauth2/v2.0/token"));
    EXPECT_EQ(a.alcance, QStringLiteral("https://outlook.office.com/SMTP.Send https://outlook.office.com/IMAP.AccessAsUser.All offline_access"));
    EXPECT_EQ(a.flujo, Flujo::Dispositivo);

    // The same Ajustes is read into again. Here a tenant takes the place of the consumers segment
    // in the authorization address's path.
    ASSERT_TRUE(Leer({{QStringLiteral("proveedor"), QStringLiteral("microsoft")}, {QStringLiteral("cliente"), QStringLiteral("c")},
                      {QStringLiteral("inquilino"), QStringLiteral("empresa.test")}}, a).Correcto());
    EXPECT_EQ(a.autorizacion, QStringLiteral("https://login.microsoftonline.com/empresa.test/oauth2/v2.0/authorize"));

    // Google's device flow refuses the mail scope: its default is the browser.
    ASSERT_TRUE(Leer({{QStringLiteral("proveedor"), QStringLiteral("google")}, {QStringLiteral("cliente"), QStringLiteral("c")}}, a).Correcto());
    EXPECT_EQ(a.token, QStringLiteral("https://oauth2.googleapis.com/token"));
    EXPECT_EQ(a.alcance, QStringLiteral("https://mail.google.com/"));
    EXPECT_EQ(a.flujo, Flujo::Navegador);
    // An explicit «flujo» key overrides the provider's default flow, in either direction.
    ASSERT_TRUE(Leer({{QStringLiteral("proveedor"), QStringLiteral("google")}, {QStringLiteral("cliente"), QStringLiteral("c")},
                      {QStringLiteral("flujo"), QStringLiteral("dispositivo")}}, a).Correcto());
    EXPECT_EQ(a.flujo, Flujo::Dispositivo);
}

// Each bad set of keys must fail as a configuration failure. The text in «dice» is only a part
// that the message must contain, naming the key at fault.
TEST(AjustesOAuth, LoQueNoValeSeDiceConSuClave) {
    struct Caso {
        QHash<QString, QString> claves;
        const char* dice;
    };
    const QString m = QStringLiteral("microsoft");
    // A host that merely starts with loopback digits, such as 127.0.0.1.empresa.test, is not this
    // machine, so plain http is refused for it as for any other remote host.
    const QList<Caso> casos{
        {{}, "falta «proveedor»"},
        {{{QStringLiteral("proveedor"), QStringLiteral("yahoo")}, {QStringLiteral("cliente"), QStringLiteral("c")}}, "«proveedor» debe ser"},
        {{{QStringLiteral("proveedor"), m}}, "falta «cliente»"},
        // The tenant goes into the addresses' path.
        {{{QStringLiteral("proveedor"), m}, {QStringLiteral("cliente"), QStringLiteral("c")}, {QStringLiteral("inquilino"), QStringLiteral("../x?")}}, "«inquilino»"},
        // Tokens and the secret travel in clear only to this machine.
        {{{QStringLiteral("proveedor"), m}, {QStringLiteral("cliente"), QStringLiteral("c")}, {QStringLiteral("token"), QStringLiteral("http://login.empresa.test/token")}}, "«token» debe empezar por https://"},
        {{{QStringLiteral("proveedor"), m}, {QStringLiteral("cliente"), QStringLiteral("c")}, {QStringLiteral("dispositivo"), QStringLiteral("http://127.0.0.1.empresa.test/d")}}, "«dispositivo» debe empezar por https://"},
        {{{QStringLiteral("proveedor"), m}, {QStringLiteral("cliente"), QStringLiteral("c")}, {QStringLiteral("token"), QStringLiteral("file:///etc/passwd")}}, "«token»"},
        {{{QStringLiteral("proveedor"), m}, {QStringLiteral("cliente"), QStringLiteral("c")}, {QStringLiteral("token"), QStringLiteral("https://a:b@login.empresa.test/")}}, "no puede llevar usuario"},
        {{{QStringLiteral("proveedor"), m}, {QStringLiteral("cliente"), QStringLiteral("c")}, {QStringLiteral("flujo"), QStringLiteral("implicito")}}, "«flujo» debe ser"},
    };
    // A fresh Ajustes for each case, so nothing filled in by an earlier case can hide a failure.
    for (const Caso& caso : casos) {
        Ajustes a;
        const Resultado r = Leer(caso.claves, a);
        EXPECT_EQ(r.fallo, Fallo::Configuracion) << caso.dice;
        EXPECT_TRUE(r.mensaje.contains(QString::fromUtf8(caso.dice))) << r.mensaje.toStdString();
    }
    // Loopback given by IPv4 address, by name or by IPv6, with or without a port, may use plain
    // http, and https is accepted for any host. An empty reason means the address is accepted.
    for (const char* local : {"http://127.0.0.1:8080/token", "http://localhost/token", "http://[::1]:9/token",
                              "https://login.empresa.test/token"})
        EXPECT_TRUE(MotivoDireccionNoValida(QString::fromLatin1(local)).isEmpty()) << local;
}

TEST(AjustesOAuth, ElDesafioPkceEsElDeLaNorma) {
    // RFC 7636, appendix B.
    EXPECT_EQ(DesafioS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // Two fresh pairs must have different verifiers, and each challenge must be recomputable from
    // its verifier alone through DesafioS256.
    const Pkce uno = NuevoPkce(), otro = NuevoPkce();
    EXPECT_EQ(uno.verificador.size(), 43);
    EXPECT_NE(uno.verificador, otro.verificador);
    EXPECT_EQ(uno.desafio, DesafioS256(uno.verificador));
}
