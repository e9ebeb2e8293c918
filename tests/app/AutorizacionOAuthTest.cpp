// The program's own OAuth2 helper, run as mbsync's PassCmd and the reply
// sender run it: with HOME, PATH and LANG alone, against the local
// authorisation server.
#include "ApoyoPruebas.h"
#include "ServidorOAuth.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

using pruebas::ServidorOAuth;

// The account name used for the config section, the store file name and every --token or
// --autorizar argument.
const QString Nombre = QStringLiteral("ventas@empresa.test");

struct Resultado {
    int codigo;
    QString salida;
    QString errores;
};

mode_t Permisos(const QString& ruta) {
    struct stat st{};
    // lstat reports a symlink's own mode rather than its target's. The 07777 mask keeps permission
    // bits only. On failure 010000 is returned, which lies outside that mask, so it never equals
    // an expected mode.
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 ? st.st_mode & 07777 : 010000;
}

// A user's home with recepcion.conf pointing at its own server.
struct Puesto {
    QTemporaryDir dir;
    // Members initialise in declaration order, so dir exists before casa and each later path
    // derived from it.
    QString casa = dir.filePath(QStringLiteral("casa"));
    QString carpetaTokens = casa + QStringLiteral("/.local/share/recepcion-email/oauth");
    QString almacen = carpetaTokens + QLatin1Char('/') + Nombre + QStringLiteral(".json");
    // Held by pointer so a case can reset it, stopping the server mid-test.
    std::unique_ptr<ServidorOAuth> servidor;

    explicit Puesto(const ServidorOAuth::Opciones& opciones = {}) {
        QDir().mkpath(casa);
        // The server must exist before Configurar, which writes its addresses into the section.
        servidor = std::make_unique<ServidorOAuth>(opciones);
        Configurar(QStringLiteral("proveedor = microsoft\ncliente = %1\n").arg(opciones.cliente));
    }

    // The section of Nombre with the server's addresses, and these keys.
    void Configurar(const QString& claves) {
        // Each call rewrites the whole file with a single section: the three server addresses
        // followed by the given keys, so earlier keys are replaced, not merged.
        EscribirConfiguracion(QStringLiteral("[oauth %1]\ndispositivo = %2\nautorizacion = %3\ntoken = %4\n%5")
                                  .arg(Nombre, servidor->Direccion(QStringLiteral("dispositivo")),
                                       servidor->Direccion(QStringLiteral("autorizar")),
                                       servidor->Direccion(QStringLiteral("token")), claves));
    }
    void EscribirConfiguracion(const QString& texto) {
        const QString ruta = casa + QStringLiteral("/.config/recepcion-email/recepcion.conf");
        QDir().mkpath(QFileInfo(ruta).path());
        pruebas::EscribirArchivo(ruta, texto.toUtf8());
        // Leaves the file readable and writable by its owner only.
        QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // What a contained child gets: none of the program's own variables.
    void Preparar(QProcess& p) const {
        // A default QProcessEnvironment is empty, so the child sees only these three variables.
        // Without the XDG_* variables set for the test program, its folders fall back to paths
        // under casa, which are the ones Puesto checks.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), casa);
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
    }

    Resultado Correr(const QStringList& argumentos) const {
        QProcess p;
        Preparar(p);
        p.start(QStringLiteral(RUTA_PROGRAMA), argumentos);
        p.waitForFinished(60000);
        // A crash or a run still going after 60 s reports code -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    Resultado Token() const { return Correr({QStringLiteral("--token"), Nombre}); }
    Resultado Autorizar() const { return Correr({QStringLiteral("--autorizar"), Nombre}); }

    // An absent or unparsable store yields an empty object, so the string overload then returns an
    // empty string.
    QJsonObject Guardado() const { return QJsonDocument::fromJson(pruebas::LeerArchivo(almacen)).object(); }
    QString Guardado(const char* clave) const { return Guardado().value(QLatin1String(clave)).toString(); }
};

// What a browser does with an address: GET, following redirects. The HTTP status.
int Visitar(const QString& url) {
    QProcess p;
    // ProxyHandler({}) turns off any proxy from the environment so loopback is reached directly.
    // An HTTP error status is printed like a success, and any other failure prints nothing, which
    // toInt turns into 0.
    p.start(pruebas::Python(),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, urllib.request, urllib.error\n"
                            "abrir = urllib.request.build_opener(urllib.request.ProxyHandler({})).open\n"
                            "try:\n    print(abrir(sys.argv[1], timeout=20).status)\n"
                            "except urllib.error.HTTPError as e:\n    print(e.code)\n"),
             url});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
}

}  // namespace

TEST(OAuth, ElCodigoDeDispositivoAutorizaYElTokenSeGuardaHastaCaducar) {
    // Default options: an hour-long token and one pending poll, so the device flow polls twice.
    Puesto puesto;
    ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();

    const Resultado autorizado = puesto.Autorizar();
    ASSERT_EQ(autorizado.codigo, 0) << autorizado.errores.toStdString();
    const QString activar = puesto.servidor->Direccion(QStringLiteral("activar"));
    EXPECT_TRUE(autorizado.salida.contains(QStringLiteral("abra %1").arg(activar))) << autorizado.salida.toStdString();
    EXPECT_TRUE(autorizado.salida.contains(QStringLiteral("escriba el código PRUE-BA"))) << autorizado.salida.toStdString();
    // It waited for the user, polling once while approval was pending.
    const auto sondeos = puesto.servidor->PeticionesToken(QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"));
    // One authorization_pending answer followed by the successful one.
    ASSERT_EQ(sondeos.size(), 2);
    EXPECT_EQ(sondeos[0].value(QLatin1String("resultado")).toString(), QStringLiteral("authorization_pending"));
    // The first request is the device-code request, which carries the scope asked for.
    EXPECT_EQ(puesto.servidor->Peticiones().first().value(QLatin1String("scope")).toString(),
              QStringLiteral("https://outlook.office.com/SMTP.Send https://outlook.office.com/IMAP.AccessAsUser.All "
                             "offline_access"));

    // The store is the user's alone, and nothing of the reception was opened.
    EXPECT_EQ(Permisos(puesto.carpetaTokens), 0700u);
    EXPECT_EQ(Permisos(puesto.almacen), 0600u);
    // The parent folder, recepcion-email, holds only the oauth folder.
    EXPECT_EQ(QDir(QFileInfo(puesto.carpetaTokens).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("oauth")});

    // While it lasts, the stored token is given without asking the provider.
    const qsizetype peticiones = puesto.servidor->Peticiones().size();
    // Two calls within the token's hour: neither may add a request, which the size check after the
    // loop confirms.
    for (int vez = 0; vez < 2; ++vez) {
        const Resultado r = puesto.Token();
        ASSERT_EQ(r.codigo, 0) << r.errores.toStdString();
        EXPECT_EQ(r.salida, puesto.Guardado("acceso") + u'\n');
        EXPECT_TRUE(r.salida.startsWith(QStringLiteral("acceso-")));
        EXPECT_TRUE(r.errores.isEmpty()) << r.errores.toStdString();
    }
    EXPECT_EQ(puesto.servidor->Peticiones().size(), peticiones);
}

TEST(OAuth, ElNavegadorVuelveAEsteEquipoConElCodigoDeSuAutorizacion) {
    ServidorOAuth::Opciones opciones;
    opciones.secreto = QStringLiteral("secreto-de-escritorio");
    // With a secret set, the server requires it at the token address.
    Puesto puesto(opciones);
    ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
    puesto.Configurar(QStringLiteral("proveedor = google\ncliente = cliente-prueba\nsecreto = secreto-de-escritorio\n"
                                     "usuario = ventas@empresa.test\n"));

    QProcess p;
    puesto.Preparar(p);
    p.start(QStringLiteral(RUTA_PROGRAMA), {QStringLiteral("--autorizar"), Nombre});
    QString salida;
    const QRegularExpression direccion(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+/autorizar\\?\\S+)"));
    const QRegularExpression tunel(QStringLiteral("ssh -L (\\d+):127\\.0\\.0\\.1:(\\d+) "));
    // Reads until the ssh -L hint appears, since that line is printed after the address; each wait
    // allows 20 s.
    while (!tunel.match(salida).hasMatch() && p.waitForReadyRead(20000))
        salida += QString::fromUtf8(p.readAllStandardOutput());
    const QString url = direccion.match(salida).captured(1);
    // The first capture is the program's local listening port.
    const QString puerto = tunel.match(salida).captured(1);
    ASSERT_FALSE(url.isEmpty()) << salida.toStdString();
    // A PKCE S256 challenge, offline access, the URL-encoded user as login hint, and a redirect
    // back to 127.0.0.1.
    for (const char* parametro : {"code_challenge_method=S256", "access_type=offline", "login_hint=ventas%40empresa.test",
                                  "redirect_uri=http%3A%2F%2F127.0.0.1%3A"})
        EXPECT_TRUE(url.contains(QLatin1String(parametro))) << parametro;
    // The configured secret must never be echoed to the user.
    EXPECT_FALSE(salida.contains(QStringLiteral("secreto-de-escritorio")));

    // Another local user cannot slip in a code: without this authorisation's state it is refused.
    EXPECT_EQ(Visitar(QStringLiteral("http://127.0.0.1:%1/?code=falso&state=otro").arg(puerto)), 400);
    // Following redirects, the real address ends at the program's listener with the right state,
    // which answers 200 and lets the program finish.
    EXPECT_EQ(Visitar(url), 200);
    ASSERT_TRUE(p.waitForFinished(30000));
    salida += QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << salida.toStdString() << p.readAllStandardError().toStdString();

    // The server checked the verifier against the challenge; the secret went with it.
    const auto canjes = puesto.servidor->PeticionesToken(QStringLiteral("authorization_code"));
    ASSERT_EQ(canjes.size(), 1);
    EXPECT_EQ(canjes[0].value(QLatin1String("resultado")).toString(), QStringLiteral("ok"));
    EXPECT_TRUE(canjes[0].value(QLatin1String("secreto")).toBool());
    // The Google provider stores this single scope.
    EXPECT_EQ(puesto.Guardado("alcance"), QStringLiteral("https://mail.google.com/"));
    const Resultado token = puesto.Token();
    EXPECT_EQ(token.codigo, 0) << token.errores.toStdString();
    EXPECT_EQ(token.salida, puesto.Guardado("acceso") + u'\n');
}

TEST(OAuth, CadaRenovacionGuardaElTokenDeRenovacionNuevo) {
    // Tokens that last a minute are always within the five minutes left.
    ServidorOAuth::Opciones opciones;
    // A 60-second life with no pending polls makes every later --token renew at once.
    opciones.vida = 60;
    opciones.pendientes = 0;
    Puesto puesto(opciones);
    ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
    ASSERT_EQ(puesto.Autorizar().codigo, 0);
    // Kept raw so the pre-rotation store can be put back at the end.
    const QByteArray primero = pruebas::LeerArchivo(puesto.almacen);
    const QString renovacion = puesto.Guardado("renovacion");
    const QString acceso = puesto.Guardado("acceso");

    const Resultado r = puesto.Token();
    ASSERT_EQ(r.codigo, 0) << r.errores.toStdString();
    // A renewed access token, different from the one stored by the authorisation.
    EXPECT_NE(r.salida, acceso + u'\n');
    EXPECT_EQ(r.salida, puesto.Guardado("acceso") + u'\n');
    const auto renovaciones = puesto.servidor->PeticionesToken(QStringLiteral("refresh_token"));
    ASSERT_EQ(renovaciones.size(), 1);
    // The refresh request carried the refresh token stored by the authorisation.
    EXPECT_EQ(renovaciones[0].value(QLatin1String("refresh_token")).toString(), renovacion);
    EXPECT_FALSE(puesto.Guardado("renovacion").isEmpty());
    EXPECT_NE(puesto.Guardado("renovacion"), renovacion);
    EXPECT_EQ(Permisos(puesto.almacen), 0600u);

    // A provider that keeps the refresh token (Google) leaves the stored one in use.
    puesto.servidor->Comportamiento({{QStringLiteral("sin_rotar"), true}});
    const QString rotado = puesto.Guardado("renovacion");
    EXPECT_EQ(puesto.Token().codigo, 0);
    EXPECT_EQ(puesto.Guardado("renovacion"), rotado);
    EXPECT_EQ(puesto.Token().codigo, 0);

    // Had the first one been kept, as peers did, the provider now refuses it.
    pruebas::EscribirArchivo(puesto.almacen, primero);
    const Resultado viejo = puesto.Token();
    // Code 4 with nothing on stdout, as in the revoked cases below.
    EXPECT_EQ(viejo.codigo, 4);
    EXPECT_TRUE(viejo.salida.isEmpty());
    EXPECT_EQ(puesto.servidor->PeticionesToken(QStringLiteral("refresh_token")).last().value(QLatin1String("resultado")).toString(),
              QStringLiteral("invalid_grant"));
}

TEST(OAuth, DosALaVezTrasCaducarRenuevanUnaSolaVez) {
    ServidorOAuth::Opciones opciones;
    opciones.vida = 60;
    opciones.pendientes = 0;
    Puesto puesto(opciones);
    ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
    ASSERT_EQ(puesto.Autorizar().codigo, 0);
    // The first refresh lasts long enough for the second caller to arrive
    // meanwhile; the later tokens last an hour, so it needs none of its own.
    puesto.servidor->Comportamiento({{QStringLiteral("retraso"), 1}, {QStringLiteral("vida"), 3600}});

    QProcess a, b;
    // Both start before either finishes, so they overlap during the delayed refresh.
    for (QProcess* p : {&a, &b}) {
        puesto.Preparar(*p);
        p->start(QStringLiteral(RUTA_PROGRAMA), {QStringLiteral("--token"), Nombre});
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const QByteArray token = a.readAllStandardOutput();
    EXPECT_FALSE(token.isEmpty());
    // Both print the same token, from the single refresh counted below.
    EXPECT_EQ(b.readAllStandardOutput(), token);
    EXPECT_EQ(puesto.servidor->PeticionesToken(QStringLiteral("refresh_token")).size(), 1);
}

TEST(OAuth, SinTokenDiceQueHacerYConQueCodigo) {
    struct Caso {
        const char* nombre;
        std::function<void(Puesto&)> preparar;  // after an authorisation whose token must be renewed
        int codigo;
        const char* dice;
    };
    // Code 4 cases need a new authorisation, code 5 cases are provider failures, and code 2 cases
    // are configuration errors.
    const QList<Caso> casos{
        {"nunca autorizada", [](Puesto& p) { QFile::remove(p.almacen); }, 4, "nunca se autorizó"},
        {"revocada", [](Puesto& p) { p.servidor->Comportamiento({{QStringLiteral("revocado"), true}}); }, 4,
         "invalid_grant"},
        {"otra aplicación", [](Puesto& p) { p.Configurar(QStringLiteral("proveedor = microsoft\ncliente = otro\n")); },
         4, "se autorizó con otra aplicación"},
        {"proveedor con un fallo pasajero",
         [](Puesto& p) { p.servidor->Comportamiento({{QStringLiteral("estado_http"), 503}}); }, 5, "HTTP 503"},
        {"proveedor que no responde", [](Puesto& p) { p.servidor.reset(); }, 5, "no se pudo conectar con 127.0.0.1"},
        {"sin su sección", [](Puesto& p) { p.EscribirConfiguracion(QStringLiteral("[oauth otra@empresa.test]\nproveedor = google\n")); },
         2, "no tiene la sección [oauth ventas@empresa.test]"},
        {"proveedor desconocido", [](Puesto& p) { p.Configurar(QStringLiteral("proveedor = yahoo\ncliente = c\n")); }, 2,
         "«proveedor» debe ser microsoft o google"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorOAuth::Opciones opciones;
        opciones.vida = 60;
        opciones.pendientes = 0;
        // A fresh home and server for each case, authorised before the case's change is applied.
        Puesto puesto(opciones);
        ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
        ASSERT_EQ(puesto.Autorizar().codigo, 0);
        caso.preparar(puesto);
        const Resultado r = puesto.Token();
        EXPECT_EQ(r.codigo, caso.codigo) << r.errores.toStdString();
        EXPECT_TRUE(r.salida.isEmpty()) << r.salida.toStdString();
        // Exactly one line on stderr.
        EXPECT_EQ(r.errores.count(u'\n'), 1) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(caso.dice))) << r.errores.toStdString();
        // No refresh token text (prefix "renovacion-") may appear in the message.
        EXPECT_FALSE(r.errores.contains(QStringLiteral("renovacion-"))) << r.errores.toStdString();
        // Only the code 4 cases must name the command that authorises again.
        if (caso.codigo == 4) {
            EXPECT_TRUE(r.errores.contains(QStringLiteral("recepcion-email --autorizar ventas@empresa.test")));
        }
    }
}

TEST(OAuth, UnaAutorizacionRevocadaNoVuelveAPreguntar) {
    ServidorOAuth::Opciones opciones;
    opciones.vida = 60;
    opciones.pendientes = 0;
    Puesto puesto(opciones);
    ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
    ASSERT_EQ(puesto.Autorizar().codigo, 0);
    puesto.servidor->Comportamiento({{QStringLiteral("revocado"), true}});
    ASSERT_EQ(puesto.Token().codigo, 4);
    // The revoked refresh token is removed from the store.
    EXPECT_TRUE(puesto.Guardado("renovacion").isEmpty());

    // Each later call says so at once; a new authorisation mends it.
    const qsizetype peticiones = puesto.servidor->Peticiones().size();
    // With no refresh token stored, this call must fail without reaching the server, as the
    // request count shows.
    const Resultado otra = puesto.Token();
    EXPECT_EQ(otra.codigo, 4);
    EXPECT_TRUE(otra.errores.contains(QStringLiteral("ya no acepta la autorización"))) << otra.errores.toStdString();
    EXPECT_EQ(puesto.servidor->Peticiones().size(), peticiones);
    // An empty object restores default behaviour, so the new authorisation below succeeds.
    puesto.servidor->Comportamiento({});
    ASSERT_EQ(puesto.Autorizar().codigo, 0);
    EXPECT_EQ(puesto.Token().codigo, 0);
}

TEST(OAuth, AutorizarDiceLoQueRespondioElProveedor) {
    struct Caso {
        const char* sondeos;
        const char* cliente;  // in recepcion.conf
        int codigo;
        const char* dice;
    };
    // Each case scripts the device poll answers; in the last one the server rejects the unknown
    // client, giving invalid_client and code 2.
    for (const Caso& caso : {Caso{"access_denied", "cliente-prueba", 4, "se denegó el permiso"},
                             Caso{"expired_token", "cliente-prueba", 4, "el código caducó"},
                             Caso{"", "desconocido", 2, "invalid_client"}}) {
        SCOPED_TRACE(caso.dice);
        Puesto puesto;
        ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
        puesto.Configurar(QStringLiteral("proveedor = microsoft\ncliente = %1\n").arg(QLatin1String(caso.cliente)));
        puesto.servidor->Comportamiento({{QStringLiteral("sondeos"), QJsonArray{QString::fromLatin1(caso.sondeos)}}});
        const Resultado r = puesto.Autorizar();
        EXPECT_EQ(r.codigo, caso.codigo);
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(caso.dice))) << r.errores.toStdString();
        // No failed authorisation may leave a store behind.
        EXPECT_FALSE(QFileInfo::exists(puesto.almacen));
    }
}

TEST(OAuth, UnAlmacenQueOtrosPuedenLeerOCambiarNoSeUsa) {
    struct Caso {
        const char* dice;
        std::function<void(const Puesto&)> estropear;
    };
    // Three ways the store can be exposed: readable by others, a symbolic link, or a folder others
    // may enter.
    const QList<Caso> casos{
        {"otros usuarios pueden leerlo",
         [](const Puesto& p) { ::chmod(QFile::encodeName(p.almacen).constData(), 0644); }},
        {"es un enlace simbólico",
         [](const Puesto& p) {
             const QString otro = p.dir.filePath(QStringLiteral("ajeno.json"));
             QFile::rename(p.almacen, otro);
             QFile::link(otro, p.almacen);
         }},
        {"otros usuarios pueden entrar en ella",
         [](const Puesto& p) { ::chmod(QFile::encodeName(p.carpetaTokens).constData(), 0755); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.dice);
        ServidorOAuth::Opciones opciones;
        opciones.pendientes = 0;
        Puesto puesto(opciones);
        ASSERT_TRUE(puesto.servidor->Listo()) << puesto.servidor->Fallo().toStdString();
        ASSERT_EQ(puesto.Autorizar().codigo, 0);
        caso.estropear(puesto);
        // Both --token and --autorizar refuse with code 1 and name the reason, and no access token
        // may reach stdout.
        for (const Resultado& r : {puesto.Token(), puesto.Autorizar()}) {
            EXPECT_EQ(r.codigo, 1);
            EXPECT_FALSE(r.salida.contains(QStringLiteral("acceso-"))) << r.salida.toStdString();
            EXPECT_TRUE(r.errores.contains(QString::fromUtf8(caso.dice))) << r.errores.toStdString();
        }
    }
}

TEST(OAuth, LasOpcionesVanSolasYElNombreNoPuedeSerUnaRuta) {
    Puesto puesto;
    // Extra options, a second action, extra text, a path as the name, an option as the name, and a
    // missing name.
    const QList<QStringList> casos{
        {QStringLiteral("--token"), Nombre, QStringLiteral("--desatendido")},
        {QStringLiteral("--token"), Nombre, QStringLiteral("--autorizar"), Nombre},
        {QStringLiteral("--token"), Nombre, QStringLiteral("@DbName=GESTION;")},
        {QStringLiteral("--token"), QStringLiteral("../../.bashrc")},
        {QStringLiteral("--autorizar"), QStringLiteral("-x")},
        {QStringLiteral("--token")},
    };
    for (const QStringList& args : casos) {
        const Resultado r = puesto.Correr(args);
        EXPECT_EQ(r.codigo, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.salida.isEmpty()) << r.salida.toStdString();
    }
    // None of these invocations reaches the server.
    EXPECT_TRUE(puesto.servidor->Peticiones().isEmpty());
}
