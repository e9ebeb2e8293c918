// An HTML body as the text its reader sees: what mail commands are looked for in.
#include "platform/mail/HtmlTexto.h"

#include <gtest/gtest.h>

using platform::mail::HtmlATexto;

TEST(HtmlATexto, ElTextoQueVeElLector) {
    const struct {
        QString html, texto;
    } casos[] = {
        // Nothing that is not shown: comments, styles, scripts, the head.
        {QStringLiteral("<html><head><title>t</title><style>a:link{color:#0563C1}</style></head>"
                        "<body><p class=MsoNormal>#TELEFONO:almacen#<o:p></o:p></p></body></html>"),
         QStringLiteral("#TELEFONO:almacen#")},
        {QStringLiteral("<STYLE type=text/css><!-- p{color:#f00} --></STYLE>a<!-- #x# -->b<script>c='#'</script >d"),
         QStringLiteral("abd")},
        {QStringLiteral("<header>cabecera</header><p>x</p>"), QStringLiteral("cabecera\nx")},
        // Entities decoded, the no-break space a blank.
        {QStringLiteral("Informaci&#243;n: &#35;MAIL:a&#x23; &nbsp;y&amp;&bogus;"),
         QStringLiteral("Información: #MAIL:a#  y&&bogus;")},
        // Markup inside a word leaves the word whole; block ends are line breaks.
        {QStringLiteral("#TELEFONO:<span class=SpellE>almacen</span>#"), QStringLiteral("#TELEFONO:almacen#")},
        {QStringLiteral("<div dir=\"ltr\"><div>Hola,</div><div>#MAIL:a#</div><div><br></div></div>"),
         QStringLiteral("Hola,\n\n#MAIL:a#")},
        // A "<" that opens no tag is text.
        {QStringLiteral("<p>1 < 2 y 3 <= 4 #MAIL:a#</p>"), QStringLiteral("1 < 2 y 3 <= 4 #MAIL:a#")},
        // Never closed: kept, and the rest still read.
        {QStringLiteral("<!-- sin fin <p>texto</p>"), QStringLiteral("texto")},
        {QStringLiteral("<style>p{} <p>texto</p>"), QStringLiteral("p{}\ntexto")},
    };
    for (const auto& c : casos) EXPECT_EQ(HtmlATexto(c.html), c.texto) << c.html.toStdString();
}

// Shapes that a scan starting over at each tag or "&" would read again and
// again: each is read once, and comes out whole.
TEST(HtmlATexto, CuerposHostilesSeLeenUnaVez) {
    QString estilos;
    for (int i = 0; i < 20000; ++i) estilos += QStringLiteral("<style><head><script>");
    EXPECT_EQ(HtmlATexto(estilos + QStringLiteral("#MAIL:a#")), QStringLiteral("#MAIL:a#"));
    const QString ampersands(200000, u'&');
    EXPECT_EQ(HtmlATexto(ampersands + QStringLiteral("&amp;")), ampersands + u'&');
}
