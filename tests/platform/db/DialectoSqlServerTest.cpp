/*
 * Checks the SQL Server dialect layer on text alone, with no database. TraducirLote turns one
 * batch into a list of statements, either for the default destination or for Destino::MariaDb.
 * ProcedimientoInexistente builds the unknown-procedure error for EXEC statements. Results are
 * joined with "|" and compared as std::string, so a mismatch prints both sides in full.
 */
#include "platform/db/DialectoSqlServer.h"
#include "ApoyoPruebas.h"

#include <gtest/gtest.h>

using namespace platform::db;

TEST(DialectoSqlServer, Traducciones) {
    struct Caso { const char* entrada; QStringList salida; };
    // with(nolock) is removed but the spaces around it stay. TOP n, with or without parentheses,
    // becomes LIMIT n at the end of its own SELECT, even inside a subquery. BEGIN, COMMIT and
    // ROLLBACK TRANSACTION or TRAN shrink to one word, and \r splits statements. Input with only
    // separators yields an empty list.
    const Caso casos[] = {
        {"SELECT VALOR, valoraux FROM TA_CONFIGURACION with(nolock)  WHERE CLAVE = 'X'",
         {QStringLiteral("SELECT VALOR, valoraux FROM TA_CONFIGURACION   WHERE CLAVE = 'X'")}},
        {"Select TOP 1 * from Control_Acceso  with(nolock) ",
         {QStringLiteral("Select  * from Control_Acceso    LIMIT 1")}},
        {"select a from (select top (2) b from t) x",
         {QStringLiteral("select a from (select  b from t LIMIT 2) x")}},
        {"BEGIN TRANSACTION \r\r\rS1\rS2\r",
         {QStringLiteral("BEGIN"), QStringLiteral("S1"), QStringLiteral("S2")}},
        {"COMMIT TRANSACTION", {QStringLiteral("COMMIT")}},
        {"rollback tran", {QStringLiteral("ROLLBACK")}},
        {"INSERT INTO t VALUES (N'a;b', 'it''s with(nolock)\nTOP 3')",
         {QStringLiteral("INSERT INTO t VALUES ('a;b', 'it''s with(nolock)\nTOP 3')")}},
        {"  ;; \n ", {}},
    };
    // N before a literal is dropped, while a ';', "with(nolock)" or "TOP" inside quotes stays.
    for (const Caso& c : casos)
        EXPECT_EQ(TraducirLote(QString::fromUtf8(c.entrada)).join(QStringLiteral("|")).toStdString(),
                  c.salida.join(QStringLiteral("|")).toStdString()) << c.entrada;
}

TEST(DialectoSqlServer, LikeConCorchetesParaMariaDb) {
    struct Caso { const char* entrada; const char* salida; };
    // For the server, a single character in brackets becomes a backslash escape, and ESCAPE '\' is
    // appended. For example, '%[%]%' becomes '%\%%'. An ESCAPE already written is reused, as in
    // '!%'. A backslash already there is doubled so it stays literal.
    const Caso casos[] = {
        {"SELECT * FROM t WHERE d LIKE '%[%]%'", "SELECT * FROM t WHERE d LIKE '%\\%%' ESCAPE '\\'"},
        {"SELECT * FROM t WHERE d like N'[_]x[[]y''z'", "SELECT * FROM t WHERE d like '\\_x[y''z' ESCAPE '\\'"},
        {"SELECT * FROM t WHERE d NOT LIKE 'C:\\[%]'", "SELECT * FROM t WHERE d NOT LIKE 'C:\\\\\\%' ESCAPE '\\'"},
        {"SELECT * FROM t WHERE d LIKE '[%]!%' ESCAPE '!'", "SELECT * FROM t WHERE d LIKE '!%!%' ESCAPE '!'"},
        {"SELECT * FROM t WHERE d LIKE 'a\\%'", "SELECT * FROM t WHERE d LIKE 'a\\\\%' ESCAPE '\\'"},
        // Nothing to change, or not a literal: as written.
        {"SELECT * FROM t WHERE d LIKE 'a%'", "SELECT * FROM t WHERE d LIKE 'a%'"},
        {"SELECT * FROM t WHERE d LIKE 'a\\%' ESCAPE '!'", "SELECT * FROM t WHERE d LIKE 'a\\%' ESCAPE '!'"},
        {"SELECT * FROM t WHERE d LIKE e", "SELECT * FROM t WHERE d LIKE e"},
        // Wider classes have no equivalent and stay.
        {"SELECT * FROM t WHERE d LIKE '[a-c]%'", "SELECT * FROM t WHERE d LIKE '[a-c]%' ESCAPE '\\'"},
        // Only LIKE patterns change.
        {"INSERT INTO t VALUES ('[%]')", "INSERT INTO t VALUES ('[%]')"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(TraducirLote(QString::fromUtf8(c.entrada), Destino::MariaDb).join(QStringLiteral("|")).toStdString(),
                  c.salida) << c.entrada;
        // The embedded engine reads the brackets itself.
        if (QByteArray(c.entrada).contains("[%]")) {
            // Without a destination, the bracket forms are passed through unchanged.
            EXPECT_TRUE(TraducirLote(QString::fromUtf8(c.entrada)).join(QString()).contains(QStringLiteral("[%]")));
        }
    }
}

// Both engines answer a procedure call alike: the server's unknown-procedure
// error naming the procedure, and nothing for any other statement.
TEST(DialectoSqlServer, ProcedimientoInexistente) {
    struct Caso { const char* sentencia; const char* nombre; };
    // The statement must start with EXEC or EXECUTE as a word. Inside a literal or as the start of
    // a name like EXECUCIONES it yields nothing, and so does an empty statement. The expected
    // name, schema included, must appear in single quotes in the description.
    const Caso casos[] = {
        {"EXEC sp_addlogin N'x', 'y', 'z'", "sp_addlogin"},
        {"execute  dbo.Renumerar 1", "dbo.Renumerar"},
        {"SELECT 'EXEC p'", nullptr},
        {"INSERT INTO EXECUCIONES VALUES (1)", nullptr},
        {"", nullptr},
    };
    for (const Caso& c : casos) {
        const auto error = ProcedimientoInexistente(QString::fromUtf8(c.sentencia));
        if (!c.nombre) {
            EXPECT_FALSE(error) << c.sentencia;
            continue;
        }
        ASSERT_TRUE(error) << c.sentencia;
        EXPECT_EQ(error->NativeError, Nativo::ProcedimientoNoEncontrado);
        EXPECT_TRUE(error->Description.contains(QStringLiteral("'%1'").arg(QString::fromUtf8(c.nombre))))
            << c.sentencia << " " << error->Description.toStdString();
    }
}
