/*
 * Checks the string helpers of Utilidades and the INI lookup of Ini against fixed cases. Encrypted
 * text must decrypt back to the input and never contain a line break. Truncation counts UTF-16
 * units but must not split a surrogate pair. Ini::BuscarEnTexto must ignore case in section and
 * key names, drop spaces and quotes around values, and report through its out flag whether the key
 * was found.
 */
#include "components/Ini.h"
#include "components/Utilidades.h"
#include "ApoyoPruebas.h"

#include <gtest/gtest.h>

using namespace components;

TEST(Utilidades, EncriptarEsReversibleYDeUnaLinea) {
    Utilidades u;
    for (const QString& t : {QStringLiteral("Corvana"), QStringLiteral("pardelo"), QString(),
                             QStringLiteral("ñ|=;\r\nx'\"")}) {
        const QString e = u.Encriptar(t);
        EXPECT_FALSE(e.contains(QLatin1Char('\n')) || e.contains(QLatin1Char('\r')));
        if (!t.isEmpty()) {
            EXPECT_NE(e, t);
        }
        EXPECT_EQ(u.Desencriptar(e), t);
    }
    // Text that was never encrypted must come back unchanged from Desencriptar.
    EXPECT_EQ(u.Desencriptar(QStringLiteral("texto plano")), QStringLiteral("texto plano"));
}

TEST(Utilidades, TextosYNumeros) {
    Utilidades u;
    EXPECT_EQ(u.NoNulo(QVariant()), QString());
    EXPECT_EQ(u.NoNulo(QStringLiteral(" a ")), QStringLiteral(" a "));
    EXPECT_EQ(u.Truncar(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    // An emoji is two units: a cut through it leaves it out whole.
    const std::pair<int, const char*> cortes[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab😀"}, {9, "ab😀c"}};
    // In "ab😀c" the emoji takes units 2 and 3, so a cut at 3 gives "ab" and a cut at 4 keeps it.
    for (const auto& [n, queda] : cortes)
        EXPECT_EQ(u.Truncar(QStringLiteral("ab😀c"), n), QString::fromUtf8(queda)) << n;
    EXPECT_EQ(u.CantidadPalabras(QStringLiteral("LEN")), 1);
    EXPECT_EQ(u.CantidadPalabras(QStringLiteral("Select TOP 1 *")), 4);
    EXPECT_EQ(u.QuitarCaracter(QStringLiteral("a=b=c"), QStringLiteral("=")), QStringLiteral("abc"));
    // A slash is added only when one is missing, and an empty path becomes "/".
    EXPECT_EQ(u.RutaConBarra(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(u.RutaConBarra(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
    EXPECT_EQ(u.RutaConBarra(QString()), QStringLiteral("/"));
    // "12.34567" must round to four decimals, a comma counts as the decimal point, only a leading
    // number is read ("7kg" gives 7), and text with no number gives 0.
    const std::pair<const char*, double> numeros[] = {
        {"12.34567", 12.3457}, {" 3,5", 3.5}, {"abc", 0}, {"-2", -2}, {"7kg", 7}, {"", 0}};
    for (const auto& [texto, valor] : numeros) EXPECT_DOUBLE_EQ(u.ValorNumero(QString::fromUtf8(texto)), valor) << texto;
}

TEST(Ini, SeccionesYClavesSinMayusculas) {
    // The text mixes a comment line, spaces around "=", a value containing "=", a quoted value, a
    // line without "=" and an unclosed "[otra" header.
    const QString texto = QStringLiteral(
        "; comentario\r\n[Equipo|X]\r\nFlatToolbars = 0\r\n[EQUIPO|XBaseDeDatos]\r\n"
        "Servidor=srv=1\r\ndbname = \"GESTION\"\r\nsin igual\r\n[otra\r\nServidor=no\r\n");
    struct Caso { const char* seccion; const char* clave; bool encontrado; const char* valor; };
    const Caso casos[] = {
        {"equipo|x", "flattoolbars", true, "0"},
        {"equipo|xbasededatos", "SERVIDOR", true, "srv=1"},
        {"EQUIPO|XBASEDEDATOS", "DbName", true, "GESTION"},
        {"equipo|x", "Servidor", false, ""},
        {"nada", "Servidor", false, ""},
    };
    for (const Caso& c : casos) {
        bool encontrado = false;
        const QString v = Ini::BuscarEnTexto(texto, QString::fromUtf8(c.seccion), QString::fromUtf8(c.clave), encontrado);
        EXPECT_EQ(encontrado, c.encontrado) << c.seccion << " " << c.clave;
        EXPECT_EQ(v, QString::fromUtf8(c.valor));
    }
    bool e = false;
    // A long run of "[" with no closing bracket must end with no match.
    Ini::BuscarEnTexto(QString(100000, QLatin1Char('[')), QStringLiteral("x"), QStringLiteral("y"), e);
    EXPECT_FALSE(e);
}
