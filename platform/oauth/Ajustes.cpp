/*
 * Reads one authorisation's settings through the caller's lookup and checks them in a fixed order:
 * provider, client, Microsoft tenant, address overrides, scope, then flow. The first bad value
 * ends the reading with a Configuracion failure, and any fields already filled stay filled. Each
 * provider's default addresses are written in first, and an address the file gives replaces its
 * default only once MotivoDireccionNoValida accepts it.
 */
#include "platform/oauth/Ajustes.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace platform::oauth {

namespace {

// Every settings error is reported as Fallo::Configuracion, so the caller can tell a bad file
// apart from a network or local failure.
Resultado Mal(const QString& mensaje) { return {Fallo::Configuracion, mensaje}; }

}  // namespace

QString MotivoDireccionNoValida(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    // A relative path, or a URL with no host, stops here. StrictMode also rejects characters that
    // QUrl would otherwise tolerate.
    if (!u.isValid() || u.host().isEmpty()) return QStringLiteral("no es una dirección válida");
    if (!u.userInfo().isEmpty() || u.hasFragment())
        return QStringLiteral("no puede llevar usuario ni fragmento");
    const QString esquema = u.scheme().toLower();
    // https is accepted for any host, with no check of its port or path.
    if (esquema == QLatin1String("https")) return {};
    const QString anfitrion = u.host().toLower();
    const bool local = anfitrion == QLatin1String("127.0.0.1") || anfitrion == QLatin1String("::1") ||
                       anfitrion == QLatin1String("localhost");
    // Tokens and secrets travel in it: in clear only to this machine.
    if (esquema == QLatin1String("http") && local) return {};
    return QStringLiteral("debe empezar por https://");
}

Resultado LeerAjustes(const std::function<QString(const QString& clave)>& valor, Ajustes& a) {
    // Every value is trimmed, so a key that holds only spaces counts as missing.
    const auto leer = [&](const char* clave) { return valor(QString::fromLatin1(clave)).trimmed(); };
    a.proveedor = leer("proveedor").toLower();
    a.cliente = leer("cliente");
    a.secreto = leer("secreto");
    a.usuario = leer("usuario");
    const bool microsoft = a.proveedor == QLatin1String("microsoft");
    // The provider is checked before the client, so when both are missing the message names
    // «proveedor».
    if (a.proveedor.isEmpty()) return Mal(QStringLiteral("falta «proveedor» (microsoft o google)"));
    if (!microsoft && a.proveedor != QLatin1String("google"))
        return Mal(QStringLiteral("«proveedor» debe ser microsoft o google, no «%1»").arg(a.proveedor));
    if (a.cliente.isEmpty())
        return Mal(QStringLiteral("falta «cliente», el identificador de la aplicación registrada"));

    QString inquilino = leer("inquilino");
    // The tenant is validated only for Microsoft. For Google it is read but unused.
    if (inquilino.isEmpty()) inquilino = QStringLiteral("consumers");
    // It becomes part of the addresses' path.
    static const QRegularExpression nombreInquilino(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    if (microsoft && !nombreInquilino.match(inquilino).hasMatch())
        return Mal(QStringLiteral("«inquilino» debe ser consumers, organizations, common o el "
                                  "identificador o dominio del inquilino"));
    // This base is built for both providers, but only Microsoft's addresses use it.
    const QString base = QStringLiteral("https://login.microsoftonline.com/%1/oauth2/v2.0/").arg(inquilino);
    a.autorizacion = microsoft ? base + QStringLiteral("authorize")
                               : QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    a.dispositivo = microsoft ? base + QStringLiteral("devicecode")
                              : QStringLiteral("https://oauth2.googleapis.com/device/code");
    a.token = microsoft ? base + QStringLiteral("token") : QStringLiteral("https://oauth2.googleapis.com/token");
    for (auto [clave, destino] : {std::pair{"autorizacion", &a.autorizacion},
                                  std::pair{"dispositivo", &a.dispositivo}, std::pair{"token", &a.token}}) {
        const QString propia = leer(clave);
        if (propia.isEmpty()) continue;
        const QString motivo = MotivoDireccionNoValida(propia);
        if (!motivo.isEmpty()) return Mal(QStringLiteral("«%1» %2").arg(QLatin1String(clave), motivo));
        *destino = propia;
    }

    // simplified also turns runs of spaces, tabs or newlines inside the scope list into single
    // spaces.
    a.alcance = leer("alcance").simplified();
    if (a.alcance.isEmpty())
        a.alcance = microsoft ? QStringLiteral("https://outlook.office.com/SMTP.Send "
                                               "https://outlook.office.com/IMAP.AccessAsUser.All offline_access")
                              : QStringLiteral("https://mail.google.com/");

    // Google refuses its mail scope in the device flow: its desktop clients
    // authorise in a browser that answers to this machine.
    const QString flujo = leer("flujo").toLower();
    // Without a flow key, Microsoft gets the device flow and Google the browser flow. An explicit
    // value is taken as given for either provider.
    if (flujo.isEmpty()) a.flujo = microsoft ? Flujo::Dispositivo : Flujo::Navegador;
    else if (flujo == QLatin1String("dispositivo")) a.flujo = Flujo::Dispositivo;
    else if (flujo == QLatin1String("navegador")) a.flujo = Flujo::Navegador;
    else return Mal(QStringLiteral("«flujo» debe ser dispositivo o navegador, no «%1»").arg(flujo));
    return Resultado::Bien();
}

}  // namespace platform::oauth
