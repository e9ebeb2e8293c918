/*
 * Parses Authentication-Results header values and decides from them whether a named server vouches
 * for a sender's domain. A value flows through SinComentarios, which drops comments, then Partes,
 * which cuts it into ";"-separated lists of tokens, then LeerMetodo for every part after the
 * first. VerificarRemitente reads the headers in the order given and lets the first one carrying
 * the server's identifier decide.
 */
#include "reception/AutenticacionRemitente.h"

#include "reception/RemitentesPermitidos.h"

namespace reception {

namespace {

// A token of a header value: a bare word, a quoted string with its quotes removed and escapes
// resolved, or an "=" sign.
struct Pieza {
    enum Tipo { Palabra, Cadena, Igual } tipo;
    QString texto;
};
using Piezas = QList<Pieza>;

// The value without its comments, "(...)", which may nest and hold escaped
// characters; a comment separates like a blank. Quoted strings are kept whole.
QString SinComentarios(const QString& v) {
    QString r;
    int nivel = 0;
    bool cadena = false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (nivel > 0) {
            // Within a comment a backslash skips the next character, so "\)" does not close it.
            // Closing the outermost comment emits a blank, so "a(x)b" becomes "a b".
            if (c == u'\\')
                ++i;
            else if (c == u'(')
                ++nivel;
            else if (c == u')' && --nivel == 0)
                r += u' ';
            continue;
        }
        // Quoted text is copied with its escapes, so a "(" inside it opens no comment and an
        // escaped quote does not end the string.
        if (cadena) {
            r += c;
            if (c == u'\\' && i + 1 < v.size())
                r += v[++i];
            else if (c == u'"')
                cadena = false;
            continue;
        }
        if (c == u'(') {
            nivel = 1;
            continue;
        }
        cadena = c == u'"';
        r += c;
    }
    return r;
}

// The pieces of each ";"-separated part. "/" and "." are not separators:
// they stand inside values ("header.b=ab/cd", "dkim/1").
QList<Piezas> Partes(const QString& valor) {
    const QString v = SinComentarios(valor);
    // Starts with one empty part so the tokens before the first ";" (the authserv-id) land in
    // partes[0]. "a;;b" yields an empty middle part.
    QList<Piezas> partes(1);
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c.isSpace()) continue;
        if (c == u';') {
            partes.append(Piezas());
        } else if (c == u'=') {
            partes.last().append(Pieza{Pieza::Igual, {}});
        } else if (c == u'"') {
            QString t;
            // A string with no closing quote runs to the end of the value.
            for (++i; i < v.size() && v[i] != u'"'; ++i) {
                if (v[i] == u'\\' && i + 1 < v.size()) ++i;
                t += v[i];
            }
            partes.last().append(Pieza{Pieza::Cadena, t});
        } else {
            const qsizetype inicio = i;
            while (i < v.size() && !v[i].isSpace() && v[i] != u';' && v[i] != u'=' && v[i] != u'"')
                ++i;
            partes.last().append(Pieza{Pieza::Palabra, v.mid(inicio, i - inicio)});
            // Steps back because the for loop advances i; without this the character that ended
            // the word, such as "=" in "a=b", would be lost.
            --i;
        }
    }
    return partes;
}

// "method[/version] = result", then "name = value" properties. Pieces that
// make no property are passed over, so one odd value costs only itself.
std::optional<ResultadoMetodo> LeerMetodo(const Piezas& p) {
    if (p.size() < 3 || p[0].tipo != Pieza::Palabra || p[1].tipo != Pieza::Igual ||
        p[2].tipo != Pieza::Palabra)
        return std::nullopt;
    // "dkim/1" gives the method "dkim". The result must be a bare word: a quoted result makes the
    // part unreadable.
    ResultadoMetodo m{p[0].texto.section(u'/', 0, 0).toLower(), p[2].texto.toLower(), {}};
    if (m.metodo.isEmpty()) return std::nullopt;
    for (qsizetype j = 3; j + 2 < p.size();) {
        if (p[j].tipo == Pieza::Palabra && p[j + 1].tipo == Pieza::Igual &&
            p[j + 2].tipo != Pieza::Igual) {
            const QString nombre = p[j].texto.toLower();
            // When a property appears twice, the first occurrence is kept.
            if (!m.propiedades.contains(nombre)) m.propiedades.insert(nombre, p[j + 2].texto);
            j += 3;
        } else {
            ++j;
        }
    }
    return m;
}

// The domain that signed: header.d, or failing it the domain of header.i
// (the signer's identity is within its domain: RFC 6376, 3.5).
QString Firmante(const ResultadoMetodo& m) {
    const QString d = m.propiedades.value(QStringLiteral("header.d")).trimmed().toLower();
    return !d.isEmpty() ? d : DominioDe(m.propiedades.value(QStringLiteral("header.i")));
}

}  // namespace

std::optional<ResultadosAutenticacion> LeerResultadosAutenticacion(const QString& valor) {
    const QList<Piezas> partes = Partes(valor);
    const Piezas& cabeza = partes.first();
    // The authserv-id must lead the value as a word or a non-empty quoted string; "=x" or an empty
    // value yields none.
    if (cabeza.isEmpty() || cabeza[0].tipo == Pieza::Igual || cabeza[0].texto.isEmpty())
        return std::nullopt;
    ResultadosAutenticacion r{cabeza[0].texto, {}};
    for (qsizetype i = 1; i < partes.size(); ++i)
        if (auto m = LeerMetodo(partes[i])) r.metodos.append(*m);
    return r;
}

Verificacion VerificarRemitente(const QStringList& cabeceras, const QString& servidor,
                                const QString& dominioRemitente) {
    const QString dominio = dominioRemitente.trimmed().toLower();
    if (dominio.isEmpty()) return {false, QStringLiteral("el remitente no tiene dominio")};
    for (const QString& valor : cabeceras) {
        const auto r = LeerResultadosAutenticacion(valor);
        // Values that cannot be read, or that name another server, are skipped. The first match
        // returns below, whatever it holds.
        if (!r || r->servidor.compare(servidor.trimmed(), Qt::CaseInsensitive) != 0) continue;
        bool dmarc = false, dkim = false;
        for (const ResultadoMetodo& m : r->metodos) {
            if (m.metodo == u"dmarc") {
                // A verdict on another From: than the one read here says nothing of it.
                const QString de =
                    m.propiedades.value(QStringLiteral("header.from")).trimmed().toLower();
                // This skips only this method, so another dmarc result for the sender's domain can
                // still decide.
                if (!de.isEmpty() && de != dominio) continue;
                if (m.resultado == u"fail")
                    return {false, QStringLiteral("%1 dice dmarc=fail").arg(r->servidor)};
                dmarc = dmarc || m.resultado == u"pass";
            } else if (m.metodo == u"dkim" && m.resultado == u"pass") {
                // The signer must equal the sender's domain: header.d=mail.x.test does not vouch
                // for x.test.
                dkim = dkim || Firmante(m) == dominio;
            }
        }
        if (dmarc || dkim) return {true, {}};
        return {false,
                QStringLiteral("%1 no da dmarc=pass ni dkim=pass de %2").arg(r->servidor, dominio)};
    }
    return {false,
            QStringLiteral("no hay cabecera Authentication-Results de %1").arg(servidor.trimmed())};
}

}  // namespace reception
