// Failures that are the server's and not the statement's: which diagnostics
// say the link is gone, and what a connection does once it has lost it.
#include "ServidorMariaDb.h"
#include "platform/db/FallosServidor.h"
#include "platform/db/Motores.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"

#include <gtest/gtest.h>

using namespace platform::db;
using platform::runtime::ErrorSistema;
using pruebas::ServidorMariaDb;

TEST(FallosServidor, EnlacePerdidoPorSqlstateYPorNumeroDelControlador) {
    const struct {
        const char* sqlstate;
        long nativo;
        bool perdido;
    } casos[] = {
        {"08S01", 0, true},      // communication link failure (FreeTDS, SQL Server)
        {"08003", 0, true},      // connection not open
        {"08001", 2003, true},   // cannot connect
        {"HYT01", 0, true},      // connection time-out
        {"HY000", 2006, true},   // MariaDB: server has gone away
        {"HY000", 2013, true},   // MariaDB: lost connection during query
        {"70100", 1927, true},   // MariaDB: connection killed
        {"08S01", 1053, true},   // MariaDB: server shutdown in progress
        {"HY000", 20004, true},  // FreeTDS: read from the server failed
        {"HY000", 20047, true},  // FreeTDS: the connection is dead
        {"HYT00", 0, false},     // a query that timed out: the link is still there
        {"23000", 1062, false},  // duplicate key
        {"42S02", 1146, false},  // no such table
        {"22001", 8152, false},  // text too long
        {"HY000", 0, false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(EnlacePerdido(QString::fromLatin1(c.sqlstate), c.nativo), c.perdido)
            << c.sqlstate << " " << c.nativo;
}

TEST(FallosServidor, LoQueNoCausanLosValoresDeLaSentencia) {
    const struct {
        long nativo;
        bool delServidor;
    } casos[] = {
        {Nativo::Interbloqueo, true},    {Nativo::TiempoBloqueo, true},
        {Nativo::SoloLectura, true},     {Nativo::ObjetoNoValido, true},
        {Nativo::ColumnaNoValida, true}, {Nativo::PermisoDenegado, true},
        {Nativo::ClaveDuplicada, false}, {Nativo::Sintaxis, false},
        {Nativo::ValorNulo, false},      {8152, false},  // text too long for its column
    };
    for (const auto& c : casos)
        EXPECT_EQ(FalloDelServidor({c.nativo, QStringLiteral("x")}), c.delServidor) << c.nativo;
}

// The server ends our session (as a restart does): the statement that meets
// it says why, the connection is lost from then on, and a later use fails at
// once, without asking the driver again.
TEST(FallosServidor, ConexionCortadaPorElServidorQuedaPerdida) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    ASSERT_EQ(servidor.CrearBase(QStringLiteral("cortada")), QString());
    auto c = AbrirConexion({ServidorMariaDb::Fuente(), QStringLiteral("cortada"),
                            ServidorMariaDb::Usuario(), ServidorMariaDb::Password()});
    Recordset rs;
    rs.Open(QStringLiteral("SELECT CONNECTION_ID()"), *c);
    const QString id = rs.Fields(rs.FieldName(0)).Value().toString();
    rs.Close();
    EXPECT_FALSE(c->Perdida());
    ASSERT_EQ(servidor.Sql(QStringLiteral("KILL %1").arg(id)), QString());

    c->Ejecutar(QStringLiteral("UPDATE TA_CONFIGURACION SET Valor = 'x' WHERE 1 = 0"));
    ASSERT_GT(c->Errors().Count(), 0);
    EXPECT_TRUE(c->Perdida()) << c->Errors().Item(0).NativeError << " "
                              << c->Errors().Item(0).Description.toStdString();
    for (const bool consulta : {false, true}) {
        try {
            if (consulta)
                rs.Open(QStringLiteral("SELECT 1"), *c);
            else
                c->Ejecutar(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "a lost connection was used";
        } catch (const ErrorSistema& e) {
            EXPECT_EQ(e.Numero, platform::runtime::Err::ObjetoCerrado);
            EXPECT_TRUE(e.Descripcion.contains(QStringLiteral("Se perdió la conexión")))
                << e.Descripcion.toStdString();
        }
    }
}
