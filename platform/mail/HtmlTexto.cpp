/*
 * Turns an HTML mail body into plain text. SinOcultos first cuts comments and the contents of
 * script, style and head elements. HtmlATexto then walks what is left once: it drops tags, turns
 * block tags into line breaks, collapses white space into one blank and decodes character
 * references through Entidad. A last pass leaves at most one empty line between paragraphs.
 */
#include "platform/mail/HtmlTexto.h"

#include <QRegularExpression>

#include <iterator>

namespace platform::mail {

namespace {

bool TerminaBloque(const QString& etiqueta) {
    // HtmlATexto lowercases the tag and strips a leading slash before asking, so an opening and a
    // closing tag both break the line: "<P>" and "</p>" both give "p".
    static const QStringList bloques = {
        QStringLiteral("br"), QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("tr"),
        QStringLiteral("li"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("table"), QStringLiteral("blockquote"), QStringLiteral("hr")};
    return bloques.contains(etiqueta);
}

QString Entidad(const QString& nombre) {
    // "#x" or "#X" is read as hex, anything else as decimal, so "#233" and "#xE9" both give é.
    if (nombre.startsWith(u'#')) {
        bool ok = false;
        const uint codigo = nombre.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                ? nombre.mid(2).toUInt(&ok, 16)
                                : nombre.mid(1).toUInt(&ok, 10);
        // Zero, values past the last code point and surrogate halves are not characters; the empty
        // result makes the caller keep the "&" as written.
        if (!ok || codigo == 0 || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF))
            return {};
        const char32_t c = codigo;
        return QString::fromUcs4(&c, 1);
    }
    // The named entities Spanish mail uses; the rest stay as written.
    static const QHash<QString, char16_t> nombres = {
        {QStringLiteral("amp"), u'&'},     {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},      {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''},   {QStringLiteral("nbsp"), u' '},
        {QStringLiteral("aacute"), u'á'},  {QStringLiteral("Aacute"), u'Á'},
        {QStringLiteral("eacute"), u'é'},  {QStringLiteral("Eacute"), u'É'},
        {QStringLiteral("iacute"), u'í'},  {QStringLiteral("Iacute"), u'Í'},
        {QStringLiteral("oacute"), u'ó'},  {QStringLiteral("Oacute"), u'Ó'},
        {QStringLiteral("uacute"), u'ú'},  {QStringLiteral("Uacute"), u'Ú'},
        {QStringLiteral("ntilde"), u'ñ'},  {QStringLiteral("Ntilde"), u'Ñ'},
        {QStringLiteral("uuml"), u'ü'},    {QStringLiteral("Uuml"), u'Ü'},
        {QStringLiteral("iexcl"), u'¡'},   {QStringLiteral("iquest"), u'¿'},
        {QStringLiteral("ordf"), u'ª'},    {QStringLiteral("ordm"), u'º'},
        {QStringLiteral("euro"), u'€'},    {QStringLiteral("copy"), u'©'},
        {QStringLiteral("reg"), u'®'},     {QStringLiteral("deg"), u'°'},
        {QStringLiteral("laquo"), u'«'},   {QStringLiteral("raquo"), u'»'},
        {QStringLiteral("middot"), u'·'},  {QStringLiteral("hellip"), u'…'},
    };
    // The lookup is case-sensitive, as "Aacute" and "aacute" differ; an unknown name gives an
    // empty string and the reference stays in the text.
    const auto hallado = nombres.constFind(nombre);
    return hallado == nombres.cend() ? QString() : QString(QChar(*hallado));
}

// Where "</nombre" followed by blanks and ">" ends, from desde on; -1 when
// the element is never closed.
qsizetype FinDelCierre(const QString& html, const QString& nombre, qsizetype desde) {
    const QString cierre = QStringLiteral("</") + nombre;
    for (qsizetype c = html.indexOf(cierre, desde, Qt::CaseInsensitive); c >= 0;
         c = html.indexOf(cierre, c + 1, Qt::CaseInsensitive)) {
        qsizetype fin = c + cierre.size();
        while (fin < html.size() && html.at(fin).isSpace()) ++fin;
        // "</styles>" is passed over, because only blanks and then ">" may follow the name.
        if (fin < html.size() && html.at(fin) == u'>') return fin + 1;
    }
    return -1;
}

// The body without comments and without what script, style and head hold,
// none of which is shown. One pass: an element or comment never closed stays
// (its tags are dropped later), and once one is known to have no end it is
// not looked for again, so mail full of open "<style" costs what it measures.
QString SinOcultos(const QString& html) {
    static const QString nombres[] = {QStringLiteral("script"), QStringLiteral("style"),
                                      QStringLiteral("head")};
    bool sinFin[std::size(nombres)] = {};
    bool comentarioSinFin = false;
    QString texto;
    texto.reserve(html.size());
    qsizetype copiado = 0;
    qsizetype i = html.indexOf(u'<');
    while (i >= 0) {
        const QStringView resto = QStringView(html).mid(i + 1);
        qsizetype fin = -1;
        if (resto.startsWith(u"!--")) {
            if (!comentarioSinFin) {
                // The search starts after "<!--", so the opening's own dashes cannot close it.
                // Once no "-->" is found, the flag spares every later comment a search to the end.
                const qsizetype c = html.indexOf(QStringLiteral("-->"), i + 4);
                fin = c < 0 ? -1 : c + 3;
                comentarioSinFin = c < 0;
            }
        } else {
            for (std::size_t k = 0; k < std::size(nombres); ++k) {
                if (!resto.startsWith(nombres[k], Qt::CaseInsensitive)) continue;
                const qsizetype tras = i + 1 + nombres[k].size();
                // A name followed by a letter, digit or underscore is another tag, so "<header" is
                // not taken for "head".
                const bool palabra = tras < html.size() &&
                                     (html.at(tras).isLetterOrNumber() || html.at(tras) == u'_');
                if (!palabra && !sinFin[k]) {
                    fin = FinDelCierre(html, nombres[k], tras);
                    sinFin[k] = fin < 0;
                }
                break;
            }
        }
        if (fin < 0) {
            i = html.indexOf(u'<', i + 1);
            continue;
        }
        // Keeps the text before the element or comment and jumps past its end; text is copied in
        // runs, not one character at a time.
        texto += QStringView(html).mid(copiado, i - copiado);
        copiado = fin;
        i = html.indexOf(u'<', fin);
    }
    texto += QStringView(html).mid(copiado);
    return texto;
}

// A "<" opens a tag only before a letter, "/", "!" or "?"; otherwise it is
// text, as "1 < 2" is to a browser.
bool AbreEtiqueta(const QString& fuente, qsizetype i) {
    if (i + 1 >= fuente.size()) return false;
    const QChar c = fuente.at(i + 1);
    return c.isLetter() || c == u'/' || c == u'!' || c == u'?';
}

}  // namespace

QString HtmlATexto(const QString& html) {
    const QString fuente = SinOcultos(html);

    QString texto;
    texto.reserve(fuente.size());
    bool blanco = false;
    for (qsizetype i = 0; i < fuente.size(); ++i) {
        const QChar c = fuente.at(i);
        // Only the tag's leading letters and digits are kept: "<BR/>" gives "br" and "</H2
        // class=x>" gives "h2". "<!DOCTYPE html>" gives an empty name, which ends no block.
        if (c == u'<' && AbreEtiqueta(fuente, i)) {
            const qsizetype cierre = fuente.indexOf(u'>', i);
            // A tag with no ">" after it ends the text: the rest of the body is dropped.
            if (cierre < 0) break;
            QString etiqueta = fuente.mid(i + 1, cierre - i - 1).trimmed().toLower();
            if (etiqueta.startsWith(u'/')) etiqueta.remove(0, 1);
            qsizetype largo = 0;
            while (largo < etiqueta.size() && etiqueta.at(largo).isLetterOrNumber()) ++largo;
            etiqueta.truncate(largo);
            // Blanks before the break are removed, and blanco keeps white space after the tag from
            // starting the next line.
            if (TerminaBloque(etiqueta)) {
                while (texto.endsWith(u' ')) texto.chop(1);
                texto += u'\n';
                blanco = true;
            }
            i = cierre;
        } else if (c.isSpace()) {
            if (!blanco) texto += u' ';
            blanco = true;
        } else if (c == u'&') {
            // Looked for close by only: a body of "&" without ";" is read once.
            const qsizetype punto = QStringView(fuente).mid(i, 11).indexOf(u';');
            // The 11-character window holds "&" and up to nine name characters before ";". For
            // "&aacute;", ";" is at 7, so "á" is added and i jumps to the ";".
            const qsizetype fin = punto < 0 ? -1 : i + punto;
            const QString valor = fin > i ? Entidad(fuente.mid(i + 1, fin - i - 1)) : QString();
            if (valor.isEmpty()) {
                texto += c;
            } else {
                texto += valor;
                i = fin;
            }
            blanco = false;
        } else {
            texto += c;
            blanco = false;
        }
    }
    // Runs of three or more breaks, as nested blocks give, become one empty line; trimming then
    // drops breaks and blanks at either end.
    static const QRegularExpression lineasVacias(QStringLiteral("\n{3,}"));
    return texto.replace(lineasVacias, QStringLiteral("\n\n")).trimmed();
}

}  // namespace platform::mail
