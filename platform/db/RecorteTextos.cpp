#include "platform/db/RecorteTextos.h"

#include "platform/db/LexicoSql.h"
#include "platform/runtime/Texto.h"

namespace platform::db {

using namespace lexico;

QString Recortar(const QString& texto, long n) {
    if (n <= 0) return texto;
    return runtime::CortarSinPartir(texto, n);
}

QString NombreSimple(const QString& nombre) {
    QString t = nombre.section(QLatin1Char('.'), -1);
    if (t.startsWith(QLatin1Char('[')) || t.startsWith(QLatin1Char('"')) || t.startsWith(QLatin1Char('`')))
        t = t.mid(1, t.size() - 2);
    return t;
}

namespace {

// The name at i, which a lexer gives as a word, or a quoted literal for
// "[x]" and "\"x\"", possibly with "schema." in front.
bool EsNombre(const Token& t) {
    return t.tipo == Tipo::Palabra || (t.tipo == Tipo::Literal && !EsTexto(t));
}

// Per "?" marker of the statement, the size its value is cut to.
struct Marcas {
    QList<long>& limites;
};

// Cuts the value of a column when a literal or a "?" alone is the whole of
// it (only blanks around).
void CortarValor(QList<Token>& t, qsizetype desde, qsizetype hasta, long n, Marcas* p) {
    if (n <= 0) return;
    qsizetype unico = -1;
    for (qsizetype k = desde; k < hasta; ++k) {
        if (Blanco(t[k])) continue;
        if (unico >= 0 || !(EsTexto(t[k]) || EsSimbolo(t[k], '?'))) return;
        unico = k;
    }
    if (unico < 0) return;
    if (EsSimbolo(t[unico], '?')) {
        if (!p) return;
        // The lexer keeps literals whole, so every "?" token is a marker.
        qsizetype marca = 0;
        for (qsizetype k = 0; k < unico; ++k) marca += EsSimbolo(t[k], '?') ? 1 : 0;
        if (p->limites.size() <= marca) p->limites.resize(marca + 1, 0);
        p->limites[marca] = n;
        return;
    }
    const QString valor = ValorTexto(t[unico]);
    if (valor.size() > n) t[unico].texto = LiteralComo(t[unico], Recortar(valor, n));
}

bool Insertar(QList<Token>& t, qsizetype i, const TamanoColumna& tamano, Marcas* p) {
    qsizetype j = Siguiente(t, i + 1);
    if (j >= 0 && Es(t[j], "INTO")) j = Siguiente(t, j + 1);
    if (j < 0 || !EsNombre(t[j])) return false;
    const QString tabla = NombreSimple(t[j].texto);
    j = Siguiente(t, j + 1);
    if (j < 0 || !EsSimbolo(t[j], '(')) return false;
    QStringList columnas;
    for (j = Siguiente(t, j + 1); j >= 0 && !EsSimbolo(t[j], ')'); j = Siguiente(t, j + 1)) {
        if (EsSimbolo(t[j], ',')) continue;
        if (!EsNombre(t[j])) return false;
        columnas << NombreSimple(t[j].texto);
    }
    if (j < 0) return false;
    j = Siguiente(t, j + 1);
    if (j < 0 || !Es(t[j], "VALUES")) return false;
    QList<long> tamanos;
    for (const QString& c : columnas) tamanos << tamano(tabla, c);
    // Each row: "(" values ")" with commas at depth one.
    for (j = Siguiente(t, j + 1); j >= 0 && EsSimbolo(t[j], '('); j = Siguiente(t, j + 1)) {
        int nivel = 0, columna = 0;
        qsizetype inicio = j + 1;
        qsizetype k = j;
        for (; k < t.size(); ++k) {
            if (EsSimbolo(t[k], '(')) { ++nivel; continue; }
            const bool cierra = EsSimbolo(t[k], ')') && --nivel == 0;
            if (cierra || (nivel == 1 && EsSimbolo(t[k], ','))) {
                if (columna < tamanos.size()) CortarValor(t, inicio, k, tamanos[columna], p);
                ++columna;
                inicio = k + 1;
                if (cierra) break;
            }
        }
        j = Siguiente(t, k + 1);
        if (j < 0 || !EsSimbolo(t[j], ',')) break;
    }
    return true;
}

bool Actualizar(QList<Token>& t, qsizetype i, const TamanoColumna& tamano, Marcas* p) {
    qsizetype j = Siguiente(t, i + 1);
    if (j < 0 || !EsNombre(t[j])) return false;
    const QString tabla = NombreSimple(t[j].texto);
    j = Siguiente(t, j + 1);
    if (j < 0 || !Es(t[j], "SET")) return false;
    // column = value, … up to WHERE/FROM at depth zero.
    for (j = Siguiente(t, j + 1); j >= 0;) {
        if (!EsNombre(t[j])) return false;
        const QString columna = NombreSimple(t[j].texto);
        qsizetype igual = Siguiente(t, j + 1);
        if (igual < 0 || !EsSimbolo(t[igual], '=')) return false;
        int nivel = 0;
        qsizetype k = igual + 1;
        for (; k < t.size(); ++k) {
            if (EsSimbolo(t[k], '(')) ++nivel;
            if (EsSimbolo(t[k], ')')) --nivel;
            if (nivel == 0 && (EsSimbolo(t[k], ',') || Es(t[k], "WHERE") || Es(t[k], "FROM"))) break;
        }
        CortarValor(t, igual + 1, k, tamano(tabla, columna), p);
        if (k >= t.size() || !EsSimbolo(t[k], ',')) break;
        j = Siguiente(t, k + 1);
    }
    return true;
}

// Cuts the literals of t, and the values of p when given; false when the
// statement is not one that writes columns.
bool RecortarSentencia(QList<Token>& t, const TamanoColumna& tamano, Marcas* p) {
    for (Token& tok : t)
        if (tok.tipo == Tipo::Salto) tok.tipo = Tipo::Espacio;  // text kept as written
    const qsizetype i = Siguiente(t, 0);
    if (i < 0) return false;
    if (Es(t[i], "INSERT")) return Insertar(t, i, tamano, p);
    if (Es(t[i], "UPDATE")) return Actualizar(t, i, tamano, p);
    return false;
}

}  // namespace

QString RecortarLiterales(const QString& sentencia, const TamanoColumna& tamano) {
    QList<Token> t = Lexico(sentencia);
    if (!RecortarSentencia(t, tamano, nullptr)) return sentencia;
    QString salida;
    for (const Token& tok : t) salida += tok.texto;
    return salida;
}

QList<Valor> RecortarParametros(const QString& sentencia, QList<Valor> valores,
                                const TamanoColumna& tamano) {
    return AplicarLimites(std::move(valores), LimitesParametros(sentencia, tamano));
}

QList<long> LimitesParametros(const QString& sentencia, const TamanoColumna& tamano) {
    QList<Token> t = Lexico(sentencia);
    QList<long> limites;
    Marcas p{limites};
    RecortarSentencia(t, tamano, &p);
    return limites;
}

QList<Valor> AplicarLimites(QList<Valor> valores, const QList<long>& limites) {
    for (qsizetype i = 0; i < valores.size() && i < limites.size(); ++i)
        if (limites[i] > 0 && valores[i].typeId() == QMetaType::QString)
            valores[i] = Recortar(valores[i].toString(), limites[i]);
    return valores;
}

}  // namespace platform::db
