// A lost connection replaced by a new one with the same login and the
// session the program had set, on the tests' MariaDB.
#include "ServidorMariaDb.h"
#include "components/AccesoDatos.h"
#include "platform/db/Recordset.h"

#include <gtest/gtest.h>

using pruebas::ServidorMariaDb;

namespace {
// Returns the first column of the first row as text, reading the field by the name FieldName(0)
// reports.
QString Uno(components::AccesoDatos& d, const QString& sql) {
    platform::db::Recordset rs;
    d.AbrirRecordset(sql, rs);
    return rs.Fields(rs.FieldName(0)).Value().toString();
}
}  // namespace

TEST(AccesoDatos, ReconectarDevuelveLaSesionComoEstaba) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // An empty result counts as success, and any other text is shown as the error.
    ASSERT_EQ(servidor.CrearBase(QStringLiteral("reconectar")), QString());
    components::AccesoDatos d;
    d.SetServidor(ServidorMariaDb::Fuente());
    d.SetBaseDeDatos(QStringLiteral("reconectar"));
    d.SetUsuario(ServidorMariaDb::Usuario());
    d.SetPassword(ServidorMariaDb::Password());
    d.Conectar(false, 3, QString(), true, true);
    ASSERT_TRUE(d.Conectado());
    // This timeout and isolation level are set on the live connection, and Reconectar must carry
    // both over to the new one.
    d.Conexion().SetCommandTimeout(77);
    d.Conexion().SetIsolationLevel(platform::db::Aislamiento::LecturaNoConfirmada);
    const QString id = Uno(d, QStringLiteral("SELECT CONNECTION_ID()"));

    // The session is killed from the server's own connection, so the client only notices on its
    // next statement.
    ASSERT_EQ(servidor.Sql(QStringLiteral("KILL %1").arg(id)), QString());
    // The WHERE 1 = 0 update changes no row. It only makes the client use the dead connection,
    // which must then be marked lost and not connected.
    d.EjecutarSQL(QStringLiteral("UPDATE TA_CONFIGURACION SET Valor = 'x' WHERE 1 = 0"));
    EXPECT_TRUE(d.ConexionPerdida());
    EXPECT_FALSE(d.Conectado());

    d.Reconectar();
    EXPECT_TRUE(d.Conectado());
    EXPECT_FALSE(d.ConexionPerdida());
    // A different CONNECTION_ID shows a new session, not the old one revived.
    EXPECT_NE(Uno(d, QStringLiteral("SELECT CONNECTION_ID()")), id);
    EXPECT_EQ(d.Conexion().CommandTimeout(), 77);
    EXPECT_EQ(d.Conexion().IsolationLevel(), platform::db::Aislamiento::LecturaNoConfirmada);
    EXPECT_EQ(Uno(d, QStringLiteral("SELECT DATABASE()")), QStringLiteral("reconectar"));
    // The server is asked directly, so the isolation level must really be in effect on the new
    // session and not only stored on the client object.
    EXPECT_EQ(Uno(d, QStringLiteral("SELECT @@tx_isolation")), QStringLiteral("READ-UNCOMMITTED"));
    // The engine's own session settings, on the new connection too.
    EXPECT_TRUE(Uno(d, QStringLiteral("SELECT @@SESSION.sql_mode"))
                    .contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));
}
