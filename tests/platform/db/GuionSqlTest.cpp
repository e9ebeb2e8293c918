// Script files read as the servers' own clients read them: where a
// statement or a batch ends, and where it does not.
#include "ApoyoPruebas.h"
#include "platform/db/GuionSql.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {
// Expected reading of one piece: its text, the line it starts on, and how many times it runs,
// which is 1 unless a batch ends in "GO n".
struct Pieza {
    const char* texto;
    int linea;
    int veces = 1;
};

std::string Mostrar(const Guion& g) {
    std::string s;
    for (const PiezaGuion& p : g.piezas)
        s += "[" + std::to_string(p.linea) + "x" + std::to_string(p.veces) + "] " +
             p.texto.toStdString() + "\n";
    return s;
}
}  // namespace

TEST(GuionSql, DondeTerminaCadaSentenciaOLote) {
    struct Caso {
        const char* que;
        const char* texto;
        FormaGuion forma;
        std::vector<Pieza> piezas;
    };
    // In Delimitador form the closing ';' is dropped from each piece, while in Lotes form the text
    // of a batch is kept whole, with its own ';'. "GO;" is not taken as a separator, so it stays
    // inside the last batch. In Lineas form the expected line is 0, and a parenthesised statement
    // has each line break turned into one space: "(" + " " + "  a INT" + " " + ")" gives three
    // spaces after the parenthesis.
    const Caso casos[] = {
        {"mariadb: ';' en textos y comentarios no corta; la última no necesita ';'",
         "-- cabecera; con punto y coma\n"
         "INSERT INTO t VALUES ('a;b', \"c;d\", `e;f`); # fin; de línea\n"
         "/* bloque; */ SELECT 'it\\'s;', 'o''k;';\n"
         "SELECT 1--1;\n"
         "SELECT 2\n",
         FormaGuion::Delimitador,
         {{"INSERT INTO t VALUES ('a;b', \"c;d\", `e;f`)", 2},
          {"SELECT 'it\\'s;', 'o''k;'", 3},
          {"SELECT 1--1", 4},
          {"SELECT 2", 5}}},
        {"mariadb: DELIMITER para un cuerpo con ';', y de vuelta",
         "DELIMITER //\n"
         "CREATE PROCEDURE p()\n"
         "BEGIN\n"
         "  SELECT 1;\n"
         "  SELECT ';//';\n"
         "END//\n"
         "delimiter ;\n"
         "CALL p();\n",
         FormaGuion::Delimitador,
         {{"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT ';//';\nEND", 2}, {"CALL p()", 8}}},
        {"sqlcmd: GO dentro de un texto o de un comentario (anidado) no corta; GO n repite",
         "SET QUOTED_IDENTIFIER ON;\n"
         "GO\n"
         "CREATE TABLE t (a NVARCHAR(10) DEFAULT 'x\n"
         "GO\n"
         "y')\n"
         "go -- fin del lote\n"
         "/* GO\n"
         "/* anidado */\n"
         "GO\n"
         "*/ INSERT INTO t VALUES (1)\n"
         "  GO 3\n"
         "SELECT [GO\n"
         "] FROM t\n"
         "GO;\n",
         FormaGuion::Lotes,
         {{"SET QUOTED_IDENTIFIER ON;", 1},
          {"CREATE TABLE t (a NVARCHAR(10) DEFAULT 'x\nGO\ny')", 3},
          {"INSERT INTO t VALUES (1)", 10, 3},
          {"SELECT [GO\n] FROM t\nGO;", 12}}},
        {"una sentencia por línea, continuada entre paréntesis, como siempre",
         "-- comentario\n"
         "INSERT INTO t VALUES (1)\n"
         "CREATE TABLE x (\n"
         "  a INT\n"
         ")\n"
         "INSERT INTO t VALUES ('a;b'); INSERT INTO t VALUES (2)\n",
         FormaGuion::Lineas,
         {{"INSERT INTO t VALUES (1)", 0},
          {"CREATE TABLE x (   a INT )", 0},
          {"INSERT INTO t VALUES ('a;b')", 0},
          {"INSERT INTO t VALUES (2)", 0}}},
        {"una por línea terminada en ';' (la semilla de la demostración) se lee igual",
         "DELETE FROM a;\nINSERT INTO a VALUES ('x;y');\n",
         FormaGuion::Delimitador,
         {{"DELETE FROM a", 1}, {"INSERT INTO a VALUES ('x;y')", 2}}},
    };
    // Each case checks three things: the form guessed from the text alone, that reading it raises
    // no error, and every piece with its line and repeat count.
    for (const Caso& c : casos) {
        const QString texto = QString::fromUtf8(c.texto);
        EXPECT_EQ(FormaDeGuion(texto), c.forma) << c.que;
        const Guion g = LeerGuion(texto);
        EXPECT_TRUE(g.error.isEmpty()) << c.que;
        std::string esperado;
        // The expected pieces are rendered exactly as Mostrar renders the real ones, so only
        // content differences can fail the comparison.
        for (const Pieza& p : c.piezas)
            esperado += "[" + std::to_string(p.linea) + "x" + std::to_string(p.veces) + "] " +
                        p.texto + "\n";
        EXPECT_EQ(Mostrar(g), esperado) << c.que;
    }
    // A DELIMITER the client cannot follow stops the whole file.
    const Guion malo = LeerGuion(QStringLiteral("SELECT 1;\nDELIMITER\nSELECT 2;\n"));
    // The bare DELIMITER has no argument, and the error has to name both the keyword and the line
    // it sits on.
    EXPECT_TRUE(malo.error.contains(QStringLiteral("DELIMITER")) &&
                malo.error.contains(QStringLiteral("línea 2")))
        << malo.error.toStdString();
    // -e gives the program's own form whatever the text looks like.
    EXPECT_EQ(LeerGuion(QStringLiteral("SELECT 1;\nSELECT 2;"), FormaGuion::Lineas).forma,
              FormaGuion::Lineas);
}

// The shipped server schemas are in their clients' forms, one statement or
// batch each, and create the same tables on both servers.
TEST(GuionSql, EsquemasDeServidorEnLaFormaDeSuCliente) {
    // A failed open is recorded with EXPECT rather than ASSERT, because the lambda must still
    // return a Guion, and the checks that follow then fail on its contents.
    const auto leer = [](const char* ruta) {
        QFile f(QStringLiteral(RUTA_FUENTES "/schema/") + QString::fromUtf8(ruta));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta;
        return LeerGuion(QString::fromUtf8(f.readAll()));
    };
    // The pattern is anchored at the start of the piece and captures only the table name. Names
    // are lowercased before they are stored, so spelling the same name with different case on the
    // two servers does not count as a difference.
    static const QRegularExpression crearTabla(QStringLiteral("^CREATE TABLE (\\w+)"));
    for (const char* esquema : {"negocio", "estadisticas"}) {
        const Guion mariadb = leer((std::string("mariadb/") + esquema + ".sql").c_str());
        const Guion sqlserver = leer((std::string("sqlserver/") + esquema + ".sql").c_str());
        EXPECT_EQ(mariadb.forma, FormaGuion::Delimitador) << esquema;
        EXPECT_EQ(sqlserver.forma, FormaGuion::Lotes) << esquema;
        // Index 0 collects the MariaDB tables and index 1 the SQL Server ones, following the order
        // of the loop below that advances i.
        QSet<QString> tablas[2];
        int i = 0;
        for (const Guion* g : {&mariadb, &sqlserver}) {
            for (const PiezaGuion& p : g->piezas) {
                // One statement per piece: CREATE or SET, never a GO left inside.
                EXPECT_TRUE(p.texto.startsWith(QStringLiteral("CREATE ")) ||
                            p.texto.startsWith(QStringLiteral("SET ")))
                    << p.texto.toStdString();
                // MultilineOption lets '^' match at the start of every line, so a GO that opens
                // any line of a piece fails the check, not only one at the very start.
                EXPECT_FALSE(p.texto.contains(QRegularExpression(
                    QStringLiteral("^GO"), QRegularExpression::MultilineOption)));
                const auto m = crearTabla.match(p.texto);
                if (m.hasMatch()) tablas[i].insert(m.captured(1).toLower());
            }
            ++i;
        }
        // Without this check, two empty sets, for example from files that could not be read, would
        // still compare equal.
        EXPECT_FALSE(tablas[0].isEmpty());
        EXPECT_EQ(tablas[0], tablas[1]) << esquema;
    }
}
