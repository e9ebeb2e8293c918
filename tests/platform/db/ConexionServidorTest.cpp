// Which connection a profile leads to, and what the operator reads when a
// server cannot be reached.
#include "ApoyoPruebas.h"
#include "ServidorMariaDb.h"
#include "platform/db/CadenasOdbc.h"
#include "platform/db/Motores.h"
#include "platform/db/Odbc.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"

#include <gtest/gtest.h>

using namespace platform::db;
using platform::runtime::ErrorSistema;
using pruebas::ServidorMariaDb;

TEST(CadenasOdbc, SqlServerPorFreeTdsDesdeCadaFormaDeServidor) {
    struct Caso { const char* servidor; const char* cadena; };
    const Caso casos[] = {
        {"SRV1", "DRIVER={FreeTDS};SERVER=SRV1;PORT=1433;TDS_Version=7.4;ClientCharset=UTF-8;"
                 "DATABASE=GESTION;UID=ANA;PWD=x;"},
        {"SRV1\\CONTA", "DRIVER={FreeTDS};SERVER=SRV1\\CONTA;TDS_Version=7.4;ClientCharset=UTF-8;"
                        "DATABASE=GESTION;UID=ANA;PWD=x;"},
        {" 10.0.0.5 , 1500 ", "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT=1500;TDS_Version=7.4;ClientCharset=UTF-8;"
                              "DATABASE=GESTION;UID=ANA;PWD=x;"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(CadenaSqlServer(QString::fromUtf8(c.servidor), QStringLiteral("GESTION"), QStringLiteral("ANA"),
                                  QStringLiteral("x")),
                  QString::fromUtf8(c.cadena));
    // A password that would end the entry is put in braces.
    EXPECT_EQ(CadenaFuente(QStringLiteral("EMPRESA"), QStringLiteral("GESTION"), QStringLiteral("ANA"),
                           QStringLiteral("a;b}c")),
              QStringLiteral("DSN=EMPRESA;DATABASE=GESTION;UID=ANA;PWD={a;b}}c};"));
    EXPECT_TRUE(EsCadenaOdbc(QStringLiteral(" Driver={FreeTDS};Server=x;")));
    EXPECT_TRUE(EsCadenaOdbc(QStringLiteral("dsn=EMPRESA;")));
    EXPECT_FALSE(EsCadenaOdbc(QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=X;")));
}

TEST(ConexionServidor, OrigenDeDatosServidorInalcanzableYOracle) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    ASSERT_EQ(servidor.CrearBase(QStringLiteral("origen")), QString());
    // A data source named as the server, with the profile's database and login.
    auto c = AbrirConexion({ServidorMariaDb::Fuente().toLower(), QStringLiteral("ORIGEN"), ServidorMariaDb::Usuario(),
                            ServidorMariaDb::Password()});
    EXPECT_EQ(c->Motor(), QStringLiteral("MariaDB"));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT DATABASE()"), *c);
    EXPECT_EQ(rs.Fields(rs.FieldName(0)).Value().toString(), QStringLiteral("origen"));
    // The caller's own ODBC string, as it is.
    const QString propia = QStringLiteral("DSN=%1;DATABASE=origen;UID=%2;PWD=%3;")
                               .arg(ServidorMariaDb::Fuente(), ServidorMariaDb::Usuario(),
                                    ValorCadena(ServidorMariaDb::Password()));
    EXPECT_TRUE(AbrirConexion({QString(), QStringLiteral("X"), QString(), QString(), propia})->Abierta());

    struct Caso { ParametrosConexion p; QStringList dice; };
    const Caso casos[] = {
        // Wrong password on a reachable server.
        {{ServidorMariaDb::Fuente(), QStringLiteral("origen"), ServidorMariaDb::Usuario(),
          QStringLiteral("mala")},
         {QStringLiteral("No se pudo conectar con el servidor PRUEBA_MARIADB"),
          QStringLiteral("denied")}},
        // No server listens there.
        {{QString(), QStringLiteral("GESTION"), QString(), QString(),
          QStringLiteral("Driver=%1;SERVER=127.0.0.1;PORT=1;")
              .arg(QStringLiteral("MariaDB Unicode"))},
         {QStringLiteral("No se pudo conectar con el servidor"), QStringLiteral("127.0.0.1")}},
        // A mistyped data source name is taken as a SQL Server host, and none
        // answers there either: both are said, with the names that exist and
        // the driver's own reason.
        {{QStringLiteral("localhost,1"), QStringLiteral("GESTION"), QStringLiteral("ANA"),
          QStringLiteral("x")},
         {QStringLiteral(
              "No se pudo conectar con el servidor localhost,1: no es un origen de datos ODBC "
              "configurado (los configurados son: "),
          ServidorMariaDb::Fuente(), QStringLiteral("ni un SQL Server alcanzable con ese nombre"),
          QStringLiteral("Unable to connect")}},
        // Oracle without a data source of that name.
        {{QStringLiteral("ORASRV"), QStringLiteral("VENTAS"), QStringLiteral("u"),
          QStringLiteral("p"),
          QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=VENTAS;User Id=u;Password=p;")},
         {QStringLiteral("Oracle VENTAS"), QStringLiteral("controlador ODBC de Oracle")}},
    };
    for (const Caso& caso : casos) {
        try {
            AbrirConexion(caso.p);
            ADD_FAILURE() << caso.p.servidor.toStdString();
        } catch (const ErrorSistema& e) {
            for (const QString& parte : caso.dice)
                EXPECT_TRUE(e.Descripcion.contains(parte)) << e.Descripcion.toStdString();
        }
    }
}

// Whether any server answered a failed connection, from the driver's states:
// only then is the name itself worth doubting.
TEST(ConexionServidor, SinRespuestaDelServidor) {
    struct Caso {
        QStringList estados;
        bool sinRespuesta;
    };
    const Caso casos[] = {
        {{QStringLiteral("08001"), QStringLiteral("01000")}, true},  // FreeTDS: unknown host
        {{QStringLiteral("08S01"), QStringLiteral("08001")}, true},  // nothing listens on the port
        {{QStringLiteral("HYT00")}, true},                           // no answer in time
        {{QStringLiteral("28000"), QStringLiteral("08001")},
         false},                             // the server refused the login
        {{QStringLiteral("42000")}, false},  // no such database
        {{}, false},
    };
    for (const Caso& c : casos) {
        QList<odbc::Diagnostico> diagnosticos;
        for (const QString& e : c.estados) diagnosticos.append({e, 0, QStringLiteral("motivo")});
        EXPECT_EQ(odbc::SinRespuestaDelServidor(diagnosticos), c.sinRespuesta)
            << c.estados.join(u' ').toStdString();
    }
}

// SQL Server cannot run here: only when a reachable one is named.
TEST(ConexionServidor, SqlServerDeVerdadCuandoSeNombra) {
    const QString fuente = qEnvironmentVariable("RECEPCION_PRUEBA_SQLSERVER");
    if (fuente.isEmpty()) GTEST_SKIP() << "RECEPCION_PRUEBA_SQLSERVER no nombra un origen de datos";
    auto c = AbrirConexion({fuente, QString(), qEnvironmentVariable("RECEPCION_PRUEBA_SQLSERVER_USUARIO"),
                            qEnvironmentVariable("RECEPCION_PRUEBA_SQLSERVER_PASSWORD")});
    EXPECT_TRUE(c->Motor().contains(QStringLiteral("SQL Server")));
    c->Ejecutar(QStringLiteral("IF OBJECT_ID('PRUEBA_RECEPCION') IS NOT NULL DROP TABLE PRUEBA_RECEPCION"));
    c->Ejecutar(QStringLiteral("CREATE TABLE PRUEBA_RECEPCION (ID INT IDENTITY(1,1) PRIMARY KEY, UIDL NVARCHAR(20) UNIQUE, "
                               "ASUNTO NVARCHAR(10))"));
    ASSERT_EQ(c->Errors().Count(), 0) << c->Errors().Item(0).Description.toStdString();
    c->Ejecutar(QStringLiteral("INSERT INTO PRUEBA_RECEPCION (UIDL, ASUNTO) VALUES ('u', N'ñandú con texto largo')"));
    EXPECT_EQ(c->Errors().Count(), 0);
    c->Ejecutar(QStringLiteral("INSERT INTO PRUEBA_RECEPCION (UIDL) VALUES ('u')"));
    ASSERT_EQ(c->Errors().Count(), 1);
    EXPECT_EQ(c->Errors().Item(0).NativeError, Nativo::ClaveDuplicada);
    Recordset rs;
    rs.Open(QStringLiteral("SELECT TOP 1 ASUNTO FROM PRUEBA_RECEPCION with(nolock)"), *c);
    EXPECT_EQ(rs.Fields(QStringLiteral("ASUNTO")).Value().toString(), QStringLiteral("ñandú con "));
    rs.Close();
    c->Ejecutar(QStringLiteral("DROP TABLE PRUEBA_RECEPCION"));
}

namespace {
// A login of the test server, with the data source and a database of its own.
std::unique_ptr<Conexion> AbrirComo(const QString& usuario, const QString& password, const QString& base,
                                    const QString& extra = {}) {
    if (extra.isEmpty())
        return AbrirConexion({ServidorMariaDb::Fuente(), base, usuario, password});
    return AbrirConexion({QString(), base, QString(), QString(),
                          CadenaFuente(ServidorMariaDb::Fuente(), base, usuario, password) + extra});
}
}  // namespace

// A session that does not take the settings the statements rely on (names
// in double quotes, a backslash as a plain character) is refused with the
// reason, never used. A login allowed only a few statements an hour fails
// at each point of the start of a session in turn.
TEST(ConexionServidor, SesionSinSusAjustesSeRechaza) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    ASSERT_EQ(servidor.CrearBase(QStringLiteral("ajustes")), QString());
    QStringList rechazos;
    int abiertas = 0;
    for (int limite = 1; limite <= 8; ++limite) {
        const QString usuario = QStringLiteral("limite%1").arg(limite);
        ASSERT_EQ(servidor.Sql(QStringLiteral("DROP USER IF EXISTS '%1'@'%';CREATE USER '%1'@'%' IDENTIFIED BY 'x' "
                                              "WITH MAX_QUERIES_PER_HOUR %2;GRANT ALL ON ajustes.* TO '%1'@'%'")
                                   .arg(usuario)
                                   .arg(limite)),
                  QString());
        try {
            AbrirComo(usuario, QStringLiteral("x"), QStringLiteral("ajustes"));
            ++abiertas;
        } catch (const ErrorSistema& e) {
            EXPECT_TRUE(e.Descripcion.startsWith(QStringLiteral("No se pudo conectar con el servidor PRUEBA_MARIADB")))
                << e.Descripcion.toStdString();
            if (e.Descripcion.contains(QStringLiteral("ANSI_QUOTES y NO_BACKSLASH_ESCAPES"))) rechazos << e.Descripcion;
        }
    }
    ASSERT_FALSE(rechazos.isEmpty());
    EXPECT_TRUE(rechazos.first().contains(QStringLiteral("max_queries_per_hour"))) << rechazos.first().toStdString();
    EXPECT_GT(abiertas, 0);  // with enough statements the same login works
}

// The driver never reconnects by itself into a session without those
// settings, not even when the data source asks it to: once the server has
// dropped the session, every statement fails until the program opens a
// new connection.
TEST(ConexionServidor, ElControladorNoReconectaPorSuCuenta) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    ASSERT_EQ(servidor.CrearBase(QStringLiteral("reconexion")), QString());
    auto c = AbrirComo(ServidorMariaDb::Usuario(), ServidorMariaDb::Password(), QStringLiteral("reconexion"),
                       QStringLiteral("AUTO_RECONNECT=1;"));
    const auto uno = [&](const QString& sql) {
        Recordset rs;
        rs.Open(sql, *c);
        return rs.Fields(rs.FieldName(0)).Value().toString();
    };
    EXPECT_TRUE(uno(QStringLiteral("SELECT @@SESSION.sql_mode")).contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));
    ASSERT_EQ(servidor.Sql(QStringLiteral("KILL CONNECTION %1").arg(uno(QStringLiteral("SELECT CONNECTION_ID()")))),
              QString());
    for (int intento = 0; intento < 3; ++intento) {
        try {
            const QString modo = uno(QStringLiteral("SELECT @@SESSION.sql_mode"));
            ADD_FAILURE() << "una sesión nueva respondió: " << modo.toStdString();
        } catch (const ErrorSistema&) {
        }
        // Refused by the server or by the driver: never reported as done.
        try {
            c->EjecutarConParametros(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo) VALUES (?)"), {QStringLiteral("x")});
            EXPECT_GT(c->Errors().Count(), 0);
        } catch (const ErrorSistema&) {
        }
    }
    // Nothing reached the table; a new connection of the program works.
    c = AbrirComo(ServidorMariaDb::Usuario(), ServidorMariaDb::Password(), QStringLiteral("reconexion"));
    EXPECT_EQ(uno(QStringLiteral("SELECT COUNT(*) FROM MA_CUENTAS")), QStringLiteral("0"));
}

// A data source may give its sessions another character set. Values then go
// through the driver's conversion and are stored as the characters they
// are; the server's own bytes are the proof, not a round trip that would
// undo a wrong reading.
TEST(ConexionServidor, OtroJuegoDeCaracteresGuardaLosMismosCaracteres) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    ASSERT_EQ(servidor.CrearBase(QStringLiteral("juegos")), QString());
    for (const QString& extra : {QString(), QStringLiteral("CHARSET=latin1;")}) {
        auto c = AbrirComo(ServidorMariaDb::Usuario(), ServidorMariaDb::Password(), QStringLiteral("juegos"), extra);
        c->EjecutarConParametros(QStringLiteral("DELETE FROM MA_CUENTAS WHERE Codigo = ?"), {QStringLiteral("j")});
        c->EjecutarConParametros(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES (?, ?)"),
                                 {QStringLiteral("j"), QStringLiteral("ñandú")});
        ASSERT_EQ(c->Errors().Count(), 0) << c->Errors().Item(0).Description.toStdString();
        Recordset rs;
        rs.Open(QStringLiteral("SELECT HEX(Descripcion) AS h, Descripcion FROM MA_CUENTAS WHERE Codigo = ?"), *c, 0, 1,
                {QStringLiteral("j")});
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Fields(QStringLiteral("h")).Value().toString(), QStringLiteral("C3B1616E64C3BA")) << extra.toStdString();
        EXPECT_EQ(rs.Fields(QStringLiteral("Descripcion")).Value().toString(), QStringLiteral("ñandú")) << extra.toStdString();
    }
}
