#include "platform/db/GuionSql.h"

#include "platform/db/DialectoSqlServer.h"

#include <QRegularExpression>

namespace platform::db {

namespace {

bool EsBlanco(QChar c) { return c.isSpace(); }

// The index just after the quoted text opened at i and closed by cierre (a
// doubled cierre stays inside), or the end when it is never closed.
qsizetype FinCita(const QString& t, qsizetype i, QChar cierre, bool conBarra) {
    const qsizetype n = t.size();
    qsizetype j = i + 1;
    while (j < n) {
        if (conBarra && t[j] == QLatin1Char('\\')) {
            j += 2;
        } else if (t[j] == cierre) {
            if (j + 1 < n && t[j + 1] == cierre)
                j += 2;
            else
                return j + 1;
        } else {
            ++j;
        }
    }
    return n;
}

// A quoted text or a comment that starts at i, as the form's client reads
// it: the index just after it (a line comment stops before its line break),
// or -1 when none starts there. comentario tells whether it was a comment
// the server ignores (MariaDB's "/*! … */" is not: the server runs it).
qsizetype FinOpaco(const QString& t, qsizetype i, FormaGuion forma, bool* comentario = nullptr) {
    const qsizetype n = t.size();
    const QChar c = t[i];
    const QChar d = i + 1 < n ? t[i + 1] : QChar();
    const auto finDeLinea = [&](qsizetype desde) {
        while (desde < n && t[desde] != QLatin1Char('\n') && t[desde] != QLatin1Char('\r')) ++desde;
        return desde;
    };
    if (comentario) *comentario = true;
    if (forma == FormaGuion::Delimitador) {
        if (c == QLatin1Char('#')) return finDeLinea(i);
        // "--" opens a comment only when a blank or a control character follows.
        if (c == QLatin1Char('-') && d == QLatin1Char('-') &&
            (i + 2 >= n || t[i + 2].unicode() <= ' '))
            return finDeLinea(i);
        if (c == QLatin1Char('/') && d == QLatin1Char('*')) {
            if (comentario)
                *comentario = !(i + 2 < n && (t[i + 2] == QLatin1Char('!') ||
                                              t.mid(i + 2, 2).compare(QStringLiteral("M!"),
                                                                      Qt::CaseInsensitive) == 0));
            const qsizetype fin = t.indexOf(QStringLiteral("*/"), i + 2);
            return fin < 0 ? n : fin + 2;
        }
        if (comentario) *comentario = false;
        // Backslash escapes in texts, not in `names`.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            return FinCita(t, i, c, c != QLatin1Char('`'));
        return -1;
    }
    if (c == QLatin1Char('-') && d == QLatin1Char('-')) return finDeLinea(i);
    if (c == QLatin1Char('/') && d == QLatin1Char('*')) {
        // SQL Server's block comments nest.
        int nivel = 0;
        qsizetype j = i;
        while (j < n) {
            if (t[j] == QLatin1Char('/') && j + 1 < n && t[j + 1] == QLatin1Char('*')) {
                ++nivel;
                j += 2;
            } else if (t[j] == QLatin1Char('*') && j + 1 < n && t[j + 1] == QLatin1Char('/')) {
                j += 2;
                if (--nivel == 0) return j;
            } else {
                ++j;
            }
        }
        return n;
    }
    if (comentario) *comentario = false;
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('['))
        return FinCita(t, i, c == QLatin1Char('[') ? QLatin1Char(']') : c, false);
    return -1;
}

// The first character from i (before fin) that is neither blank nor inside
// a comment the server ignores; fin when there is none.
qsizetype PrimeroSignificativo(const QString& t, qsizetype i, qsizetype fin, FormaGuion forma) {
    while (i < fin) {
        if (EsBlanco(t[i])) {
            ++i;
            continue;
        }
        bool comentario = false;
        const qsizetype f = FinOpaco(t, i, forma, &comentario);
        if (f < 0 || !comentario) return i;
        i = f;
    }
    return fin;
}

// The line of the first character of each piece, counted as the pieces come.
class Lineas {
public:
    explicit Lineas(const QString& t) : t_(t) {}
    int De(qsizetype posicion) {
        for (; hasta_ < posicion && hasta_ < t_.size(); ++hasta_)
            if (t_[hasta_] == QLatin1Char('\n')) ++linea_;
        return linea_;
    }

private:
    const QString& t_;
    qsizetype hasta_ = 0;
    int linea_ = 1;
};

// The piece [inicio, fin) without its leading comments; nothing when that
// leaves no statement.
void Agregar(Guion& g, Lineas& lineas, const QString& t, qsizetype inicio, qsizetype fin,
             FormaGuion forma, int veces = 1) {
    const qsizetype p = PrimeroSignificativo(t, inicio, fin, forma);
    if (p >= fin) return;
    QString texto = t.mid(p, fin - p);
    while (!texto.isEmpty() && EsBlanco(texto.back())) texto.chop(1);
    g.piezas.append({texto, lineas.De(p), veces});
}

bool AlEmpezarLinea(const QString& t, qsizetype i) {
    return i == 0 || t[i - 1] == QLatin1Char('\n');
}

QString LineaDesde(const QString& t, qsizetype i) {
    const qsizetype fin = t.indexOf(QLatin1Char('\n'), i);
    return t.mid(i, fin < 0 ? -1 : fin - i);
}

qsizetype TrasLinea(const QString& t, qsizetype i) {
    const qsizetype fin = t.indexOf(QLatin1Char('\n'), i);
    return fin < 0 ? t.size() : fin + 1;
}

struct LecturaDelimitada {
    Guion guion;
    bool conDelimiter = false;  // a DELIMITER line was met
    bool alFinDeLinea = false;  // some delimiter ends its line
};

LecturaDelimitada LeerDelimitado(const QString& t) {
    static const QRegularExpression orden(QStringLiteral("^\\s*DELIMITER(?:\\s+(\\S*))?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    LecturaDelimitada r;
    r.guion.forma = FormaGuion::Delimitador;
    Lineas lineas(t);
    QString delimitador = QStringLiteral(";");
    qsizetype inicio = 0;
    bool vacia = true;  // nothing but blanks and comments since the last statement
    qsizetype i = 0;
    while (i < t.size()) {
        if (vacia && AlEmpezarLinea(t, i)) {
            // The client's own command: it changes the delimiter and is never sent.
            const auto m = orden.match(LineaDesde(t, i));
            if (m.hasMatch()) {
                r.conDelimiter = true;
                if (m.captured(1).isEmpty() || m.captured(1).contains(QLatin1Char('\\'))) {
                    r.guion.error =
                        QStringLiteral("DELIMITER sin un delimitador válido en la línea %1")
                            .arg(lineas.De(i));
                    return r;
                }
                delimitador = m.captured(1);
                i = inicio = TrasLinea(t, i);
                continue;
            }
        }
        bool comentario = false;
        const qsizetype f = FinOpaco(t, i, FormaGuion::Delimitador, &comentario);
        if (f >= 0) {
            if (!comentario) vacia = false;
            i = f;
            continue;
        }
        if (QStringView(t).mid(i).startsWith(delimitador)) {
            Agregar(r.guion, lineas, t, inicio, i, FormaGuion::Delimitador);
            i = inicio = i + delimitador.size();
            vacia = true;
            const qsizetype finLinea = TrasLinea(t, i);
            if (PrimeroSignificativo(t, i, finLinea, FormaGuion::Delimitador) >= finLinea)
                r.alFinDeLinea = true;
            continue;
        }
        if (!EsBlanco(t[i])) vacia = false;
        ++i;
    }
    // The last statement runs without its delimiter, as the client runs it.
    Agregar(r.guion, lineas, t, inicio, t.size(), FormaGuion::Delimitador);
    return r;
}

struct LecturaLotes {
    Guion guion;
    bool conGo = false;
};

LecturaLotes LeerLotes(const QString& t) {
    // "GO", or "GO n" to run the batch n times; a comment may follow.
    static const QRegularExpression go(
        QStringLiteral("^[ \\t]*GO(?:[ \\t]+([1-9][0-9]{0,8}))?[ \\t]*(?:--.*)?\\r?$"),
        QRegularExpression::CaseInsensitiveOption);
    LecturaLotes r;
    r.guion.forma = FormaGuion::Lotes;
    Lineas lineas(t);
    qsizetype inicio = 0;
    qsizetype i = 0;
    while (i < t.size()) {
        if (AlEmpezarLinea(t, i)) {
            const auto m = go.match(LineaDesde(t, i));
            if (m.hasMatch()) {
                r.conGo = true;
                Agregar(r.guion, lineas, t, inicio, i, FormaGuion::Lotes,
                        m.captured(1).isEmpty() ? 1 : m.captured(1).toInt());
                i = inicio = TrasLinea(t, i);
                continue;
            }
        }
        const qsizetype f = FinOpaco(t, i, FormaGuion::Lotes);
        i = f >= 0 ? f : i + 1;
    }
    Agregar(r.guion, lineas, t, inicio, t.size(), FormaGuion::Lotes);
    return r;
}

Guion LeerLineas(const QString& t) {
    Guion g;
    g.forma = FormaGuion::Lineas;
    for (const QString& s : DividirLote(t)) {
        Lineas sinPosicion(s);
        Agregar(g, sinPosicion, s, 0, s.size(), FormaGuion::Lotes);
        if (!g.piezas.isEmpty()) g.piezas.last().linea = 0;
    }
    return g;
}

}  // namespace

FormaGuion FormaDeGuion(const QString& texto) {
    const LecturaDelimitada d = LeerDelimitado(texto);
    if (d.conDelimiter) return FormaGuion::Delimitador;
    if (LeerLotes(texto).conGo) return FormaGuion::Lotes;
    return d.alFinDeLinea ? FormaGuion::Delimitador : FormaGuion::Lineas;
}

Guion LeerGuion(const QString& texto) { return LeerGuion(texto, FormaDeGuion(texto)); }

Guion LeerGuion(const QString& texto, FormaGuion forma) {
    switch (forma) {
    case FormaGuion::Delimitador: return LeerDelimitado(texto).guion;
    case FormaGuion::Lotes: return LeerLotes(texto).guion;
    case FormaGuion::Lineas: break;
    }
    return LeerLineas(texto);
}

}  // namespace platform::db
