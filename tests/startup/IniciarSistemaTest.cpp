/*
 * Tests IniciarSistema, which takes the connection line from its parameter, the process command
 * line or an INI profile, opens the database and fills the shared context. The fixture points the
 * application, data and configuration folders at a temporary directory and resets the context
 * before and after each test. When start-up ends the program, Iniciar catches ProgramaFinalizado
 * and returns its code. PromptsGuionados records each message shown, so tests can count them and
 * read their text.
 */
#include "startup/IniciarSistema.h"
#include "common/Contexto.h"
#include "platform/db/Motores.h"
#include "platform/runtime/Entorno.h"
#include "ApoyoAvisos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace startup;
using platform::runtime::EstablecerLineaComandos;

namespace {
class Inicio : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The embedded database files are created here, for example datos/GESTION.db.
    pruebas::VariableEntorno datos{"RECEPCION_DATOS", dir.filePath(QStringLiteral("datos"))};
    pruebas::VariableEntorno config{"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config"))};
    pruebas::PromptsGuionados prompts;

    void SetUp() override {
        common::ReiniciarContexto();
        platform::runtime::EstablecerCarpetaAplicacion(dir.path());
    }
    void TearDown() override {
        // Clears the process command line so the next test's empty parameter is not filled from
        // it.
        EstablecerLineaComandos(QString());
        platform::runtime::EstablecerCarpetaAplicacion(QString());
        common::ReiniciarContexto();
    }
    // Runs start-up; returns the exit code if it ended the program, else -1.
    int Iniciar(bool usarIni, const QString& parametros, QString& texto) {
        try {
            IniciarSistema(usarIni, parametros, texto, 3);
        } catch (const pruebas::ProgramaFinalizado& f) {
            return f.codigo;
        }
        return -1;
    }
};
}  // namespace

TEST_F(Inicio, LineaVaciaAbreLaBaseIntegradaPorDefecto) {
    QString texto;
    // With an empty parameter and no process command line, start-up still connects, to GESTION
    // with the system user.
    ASSERT_EQ(Iniciar(false, QString(), texto), -1);
    auto& ctx = common::Contexto();
    EXPECT_TRUE(common::Datos().Conectado());
    EXPECT_EQ(common::Datos().BaseDeDatos(), QStringLiteral("GESTION"));
    EXPECT_FALSE(common::Datos().Usuario().isEmpty());           // the system user
    EXPECT_EQ(ctx.UsuarioLogeado, common::Datos().Usuario());
    EXPECT_EQ(ctx.Caja, QStringLiteral("1"));
    // Start-up sets white; the settings load then applies CFondo's default.
    EXPECT_EQ(ctx.ColorFondo, 16776960);
    EXPECT_EQ(ctx.FlatToolbars, 1.0);
    // SeccionIni holds a '|' and fits in 50 characters.
    EXPECT_TRUE(ctx.SeccionIni.contains(QLatin1Char('|')));
    EXPECT_LE(ctx.SeccionIni.size(), 50);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("datos/GESTION.db"))));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Inicio, LineaDeComandosDelProceso) {
    // With an empty parameter, the database, user and menu come from the process command line.
    EstablecerLineaComandos(QStringLiteral("@Server=;@DbName=EMPRESA1;@Usuario=ANA;@Password=;@Menu=7;"));
    QString texto;
    ASSERT_EQ(Iniciar(false, QString(), texto), -1);
    EXPECT_EQ(common::Datos().BaseDeDatos(), QStringLiteral("EMPRESA1"));
    EXPECT_EQ(common::Contexto().UsuarioLogeado, QStringLiteral("ANA"));
    EXPECT_EQ(common::Contexto().Menu, QStringLiteral("7"));
}

TEST_F(Inicio, OracleSinConexionTerminaElPrograma) {
    QString texto;
    // A server starting with '#' takes the Oracle path. Here "#tcp/ORA1:1521" leaves ORA1 as the
    // server, and the connection text is built from dbname, usuario and password. No server
    // answers, so the program ends.
    const int codigo = Iniciar(false, QStringLiteral("@server=#tcp/ORA1:1521;@dbname=VENTAS;@usuario=u;@password=p;"), texto);
    EXPECT_EQ(texto, QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=VENTAS;User Id=u;Password=p;"));
    EXPECT_EQ(common::Datos().Servidor(), QStringLiteral("ORA1"));
    EXPECT_NE(codigo, -1);
    // One clear message naming the database, then the end.
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_TRUE(prompts->Preguntas()[0].texto.contains(QStringLiteral("VENTAS")));
}

TEST_F(Inicio, TextoDeConexionDelLlamadorSeRespeta) {
    // A connection text that the caller has already filled is kept as given.
    QString texto = QStringLiteral("DSN=propio");
    Iniciar(false, QStringLiteral("@server=#ORA;@dbname=V;"), texto);
    EXPECT_EQ(texto, QStringLiteral("DSN=propio"));
}

TEST_F(Inicio, CarpetaDeDatosInaccesibleDaMensajeYFin) {
    // A data folder that cannot be created: its parent is a file.
    pruebas::EscribirArchivo(dir.filePath(QStringLiteral("archivo")), "x");
    // Puts the data folder below a plain file, so it cannot be created.
    pruebas::VariableEntorno mala("RECEPCION_DATOS", dir.filePath(QStringLiteral("archivo/datos")));
    QString texto;
    // Start-up ends with a message naming both the database and the data folder.
    EXPECT_NE(Iniciar(false, QStringLiteral("@DbName=GESTION;"), texto), -1);
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_TRUE(prompts->Preguntas()[0].texto.contains(QStringLiteral("GESTION")));
    EXPECT_TRUE(prompts->Preguntas()[0].texto.contains(QStringLiteral("carpeta de datos")));
}

TEST_F(Inicio, YaConectadoNoVuelveAParsearNiConectar) {
    QString texto;
    Iniciar(false, QStringLiteral("@DbName=GESTION;@Usuario=ANA;"), texto);
    // A second call while connected ignores its line: the database, user and logged user all stay
    // from the first call.
    Iniciar(false, QStringLiteral("@DbName=OTRA;@Usuario=LUIS;@UsuarioLogeado=LUIS;"), texto);
    EXPECT_EQ(common::Datos().BaseDeDatos(), QStringLiteral("GESTION"));
    EXPECT_EQ(common::Datos().Usuario(), QStringLiteral("ANA"));
    // Not taken from the new line; the access audit sets it from the connection.
    EXPECT_EQ(common::Contexto().UsuarioLogeado, QStringLiteral("ANA"));
}

TEST_F(Inicio, PerfilIniCuandoNoHayLinea) {
    auto& util = common::Util();
    auto& eq = common::Equipo();
    // The INI section name is the machine name, '|' and the machine identity, upper-cased, plus
    // BaseDeDatos. It is written lower-cased below, so the lookup must ignore case.
    const QString seccion = eq.NombrePC().toUpper() + QLatin1Char('|') + eq.IdentidadEquipo().toUpper() +
                            QStringLiteral("BaseDeDatos");
    QDir().mkpath(dir.path());
    // CRLF line endings and a Usuario encrypted with Util().Encriptar, which start-up must read
    // back decrypted.
    pruebas::EscribirArchivo(dir.filePath(QStringLiteral("CN000pr.INI")),
        (QStringLiteral("[") + seccion.toLower() + QStringLiteral("]\r\nservidor=\r\nDBNAME=PERFIL\r\n"
         "Usuario=") + util.Encriptar(QStringLiteral("MARÍA")) + QStringLiteral("\r\n")).toUtf8());
    QString texto;
    // usarIni with an empty parameter makes start-up read the profile.
    ASSERT_EQ(Iniciar(true, QString(), texto), -1);
    EXPECT_EQ(common::Datos().BaseDeDatos(), QStringLiteral("PERFIL"));
    EXPECT_EQ(common::Datos().Usuario(), QStringLiteral("MARÍA"));
    EXPECT_EQ(common::Datos().Password(), QStringLiteral("pardelo"));
}
