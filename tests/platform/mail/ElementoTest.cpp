/*
 * Tests how a single mail item reads its file: encoded and raw 8-bit headers, repeated headers in
 * file order, body text in its declared or guessed charset, the numeric body format, and the
 * conversation identifier. Each test writes messages into a fresh BuzonPrueba with Mensaje and
 * reads them back through Unico or Items. Failures are checked by the error number that NumeroDe
 * gets from the throwing call. 438 marks a file that is not mail, while its EntryID and
 * ReceivedTime are still available. 7 marks a file too large for properties that need the whole
 * message, while its headers are still read.
 */
#include "ApoyoPruebas.h"
#include "BuzonPrueba.h"
#include "ErrorEsperado.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

using namespace platform::mail;
using pruebas::BuzonPrueba;
using pruebas::Mensaje;
using pruebas::NumeroDe;

TEST(ElementoMail, CabecerasCodificadasEnEspanol) {
    struct Caso {
        QByteArray cabeceras;
        QString asunto, nombre, direccion, para, cc;
    };
    // In the first case, To joins the recipients with "; " and uses each display name where one is
    // given. The Cc group syntax "Grupo: ... ;" yields only its member's name.
    const Caso casos[] = {
        {"From: =?ISO-8859-1?Q?Jos=E9_Mu=F1oz?= <jose@empresa.test>\n"
         "To: =?iso-8859-1?q?Ana_Pe=F1a?= <ana@x.test>, luis@x.test\n"
         "Cc: Grupo: =?UTF-8?B?TcOzbmljYQ==?= <m@x.test>;\n"
         "Subject: =?ISO-8859-1?Q?Informaci=F3n_del_pedido_n=BA_12?=",
         QStringLiteral("Información del pedido nº 12"), QStringLiteral("José Muñoz"),
         QStringLiteral("jose@empresa.test"), QStringLiteral("Ana Peña; luis@x.test"),
         QStringLiteral("Mónica")},
        {"From: compras@empresa.test\n"
         "To: \"Pérez, Ramón\" <r@x.test>\n"
         "Subject: =?UTF-8?B?wr9RdcOpIHRhbCBlbCBhw7FvPw==?=\n =?UTF-8?Q?_Se=C3=B1or?=",
         QStringLiteral("¿Qué tal el año? Señor"), QStringLiteral("compras@empresa.test"),
         QStringLiteral("compras@empresa.test"), QStringLiteral("Pérez, Ramón"), QString()},
        // Raw 8-bit headers: UTF-8 when valid, else windows-1252.
        {"From: Begoña <b@x.test>\nSubject: Canci\xf3n\x01 con control",
         QStringLiteral("Canción  con control"), QStringLiteral("Begoña"),
         QStringLiteral("b@x.test"), QString(), QString()},
    };
    for (const Caso& c : casos) {
        // A fresh mailbox for each case lets Unico find only this case's message.
        BuzonPrueba buzon;
        const Elemento e = buzon.Unico(Mensaje(c.cabeceras));
        EXPECT_EQ(e.Subject(), c.asunto);
        EXPECT_EQ(e.SenderName(), c.nombre);
        EXPECT_EQ(e.SenderEmailAddress(), c.direccion);
        EXPECT_EQ(e.To(), c.para);
        EXPECT_EQ(e.CC(), c.cc);
    }
}

TEST(ElementoMail, CabeceraYTipoDeContenido) {
    BuzonPrueba buzon;
    const Elemento e = buzon.Unico(pruebas::Correo(QStringLiteral("aviso-de-no-entrega-es-correo-automatico.eml")));
    // Header names are matched without regard to case. A header that is absent gives a null
    // string, not an error.
    EXPECT_EQ(e.Cabecera(QStringLiteral("auto-submitted")), QStringLiteral("auto-replied"));
    EXPECT_EQ(e.Cabecera(QStringLiteral("List-Id")), QStringLiteral("<ventas.x.test>"));
    EXPECT_EQ(e.Cabecera(QStringLiteral("X-Nota")), QStringLiteral("mañana"));
    EXPECT_EQ(e.Cabecera(QStringLiteral("Precedence")), QString());
    EXPECT_EQ(e.TipoContenido(), QStringLiteral("multipart/report"));
    // A message without Content-Type reports text/plain.
    EXPECT_EQ(buzon.Unico(Mensaje("Subject: sin tipo")).TipoContenido(), QStringLiteral("text/plain"));
}

// Trace headers are read top first and as written: the topmost is the one
// the last server added.
TEST(ElementoMail, CabecerasRepetidasEnSuOrden) {
    // The first header is folded with a tab, and its continuation has to come back joined by a
    // single space. The lowercase "authentication-results" still counts as the same header.
    BuzonPrueba buzon;
    const Elemento e =
        buzon.Unico(Mensaje("Authentication-Results: mx.empresa.test;\n"
                            "\tdmarc=pass header.from=x.test\n"
                            "From: a@x.test\n"
                            "authentication-results: otro.test; dkim=pass\n"
                            "Subject: =?UTF-8?Q?Se=C3=B1or?=\n"
                            "Authentication-Results: =?UTF-8?Q?x=3B_dmarc=3Dpass?="));
    // Unlike Subject(), Cabeceras returns values as written, so the encoded word in the third
    // header stays undecoded. The headers come back in file order.
    EXPECT_EQ(e.Cabeceras(QStringLiteral("Authentication-Results")),
              (QStringList{QStringLiteral("mx.empresa.test; dmarc=pass header.from=x.test"),
                           QStringLiteral("otro.test; dkim=pass"),
                           QStringLiteral("=?UTF-8?Q?x=3B_dmarc=3Dpass?=")}));
    EXPECT_EQ(e.Cabeceras(QStringLiteral("Received")), QStringList());
    EXPECT_EQ(e.Cabeceras(QStringLiteral("Subject")),
              QStringList{QStringLiteral("=?UTF-8?Q?Se=C3=B1or?=")});
}

TEST(ElementoMail, CuerposEnSuJuegoDeCaracteres) {
    struct Caso {
        QByteArray tipo, codificacion, cuerpo;
    };
    // Every case encodes this same text in a different way. Reading the results: ISO-8859-1 and an
    // undeclared charset both map \x80 to '€', as windows-1252 does. Bytes that are invalid under
    // charset=utf-8 fall back the same way. The unknown x-inventado charset is read as UTF-8
    // because its bytes are valid UTF-8. iso-8859-15 gives '€' for \xa4.
    const QString esperado = QStringLiteral("Añadir acción: 5 €");
    const Caso casos[] = {
        {"text/plain; charset=ISO-8859-1", "8bit", "A\xf1" "adir acci\xf3n: 5 \x80"},
        {"text/plain; charset=windows-1252", "quoted-printable", "A=F1adir acci=F3n: 5 =80"},
        {"text/plain; charset=\"utf-8\"", "base64", "QcOxYWRpciBhY2Npw7NuOiA1IOKCrA=="},
        {"text/plain; charset=iso-8859-15", "8bit", "A\xf1" "adir acci\xf3n: 5 \xa4"},
        {"text/plain", "8bit", "A\xf1" "adir acci\xf3n: 5 \x80"},
        {"text/plain; charset=utf-8", "8bit", "A\xf1" "adir acci\xf3n: 5 \x80"},
        {"text/plain; charset=x-inventado", "8bit", "A\xc3\xb1" "adir acci\xc3\xb3n: 5 \xe2\x82\xac"},
        // No subtype is text/plain, and its charset still counts.
        {"Text ; charset=iso-8859-15", "8bit", "A\xf1" "adir acci\xf3n: 5 \xa4"},
    };
    for (const Caso& c : casos) {
        BuzonPrueba buzon;
        const Elemento e = buzon.Unico(
            Mensaje("Subject: x\nContent-Type: " + c.tipo + "\nContent-Transfer-Encoding: " + c.codificacion,
                    c.cuerpo));
        // A plain-text body reports format 1, and its HTMLBody is empty.
        EXPECT_EQ(e.BodyFormat(), 1) << c.tipo.constData();
        EXPECT_EQ(e.Body().trimmed(), esperado) << c.tipo.constData();
        EXPECT_EQ(e.HTMLBody(), QString());
    }
}

TEST(ElementoMail, FormatoDelCuerpo) {
    struct Caso {
        QByteArray tipo, cuerpo;
        int formato;
    };
    // The cases show the format codes: 1 for plain text, 2 when HTML is present (alone or as a
    // multipart/alternative part), and 3 for text/enriched or a TNEF part. 0 is reported when the
    // only part is a binary type or a text part marked as an attachment.
    const Caso casos[] = {
        {"text/plain", "texto", 1},
        {"text", "texto", 1},
        // Boundary lines ended by a bare CR, as old Mac mailers wrote them.
        {"multipart/mixed; boundary=x", "--x\rContent-Type: text/plain\r\rplano\r--x--\r", 1},
        {"text/html; charset=utf-8", "<p>Hola <b>se\xc3\xb1or</b></p>", 2},
        {"multipart/alternative; boundary=x",
         "--x\nContent-Type: text/plain\n\nplano\n--x\nContent-Type: text/html\n\n<p>html</p>\n--x--\n", 2},
        {"text/enriched", "<bold>rico</bold>", 3},
        {"multipart/mixed; boundary=x",
         "--x\nContent-Type: application/ms-tnef; name=winmail.dat\n\nTNEF\n--x--\n", 3},
        {"application/pdf; name=factura.pdf", "%PDF", 0},
        {"multipart/mixed; boundary=x",
         "--x\nContent-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\nadjunto\n--x--\n", 0},
    };
    for (const Caso& c : casos) {
        BuzonPrueba buzon;
        const Elemento e = buzon.Unico(Mensaje("Subject: x\nContent-Type: " + c.tipo, c.cuerpo));
        EXPECT_EQ(e.BodyFormat(), c.formato) << c.tipo.constData();
    }
    BuzonPrueba buzon;
    const Elemento html = buzon.Unico(Mensaje(
        "Content-Type: text/html; charset=utf-8",
        "<html><head><style>p{}</style></head><body><p>Hola&nbsp;<b>se\xc3\xb1or</b></p>"
        "<p>Pedido &#8470; 7 &amp; m&aacute;s &bogus;</p></body></html>"));
    EXPECT_TRUE(html.HTMLBody().contains(QStringLiteral("<b>señor</b>")));
    // The plain text derived from the HTML drops the style block and turns &nbsp; into a space.
    // Paragraphs are separated by a blank line, and named and numeric entities are decoded
    // (&#8470; gives №). The unknown &bogus; is kept as written.
    EXPECT_EQ(html.Body(), QStringLiteral("Hola señor\n\nPedido № 7 & más &bogus;"));
}

TEST(ElementoMail, LoQueNoEsCorreoDa438SalvoIdYFecha) {
    // The array carries embedded NULs, so the byte array below is built with an explicit length.
    // The "- 1" drops only the literal's terminating NUL.
    static const char binario[] = "\x00\x01\x02\xff\xfe binario\n\n\x00zz";
    const QByteArray basura[] = {
        "",
        "esto no es un correo\nni tiene cabeceras\n",
        "\nSubject: cabeceras tras una l\xc3\xadnea en blanco\n\ncuerpo\n",
        QByteArray(binario, sizeof binario - 1),
    };
    for (const QByteArray& contenido : basura) {
        BuzonPrueba buzon;
        const Elemento e = buzon.Unico(contenido);
        // The identifier and the date come from the file rather than from its content, so they are
        // available even for garbage. Every other property raises 438.
        EXPECT_EQ(e.EntryID(), QStringLiteral("1700000000.M1P1.prueba"));
        EXPECT_TRUE(e.ReceivedTime().isValid());
        const std::function<void()> propiedades[] = {
            [&] { e.Subject(); },      [&] { e.SenderName(); },     [&] { e.SenderEmailAddress(); },
            [&] { e.To(); },           [&] { e.CC(); },             [&] { e.ConversationID(); },
            [&] { e.BodyFormat(); },   [&] { e.Body(); },           [&] { e.HTMLBody(); },
            [&] { e.Attachments(); },  [&] { e.Cabecera(QStringLiteral("From")); },
            [&] { e.TipoContenido(); },
        };
        for (const auto& leer : propiedades) EXPECT_EQ(NumeroDe(leer), 438) << contenido.toHex().constData();
    }
}

// A file of more than 4 GiB: its size is told whole, its header block is
// read, and what needs the whole message raises 7 without reading it.
TEST(ElementoMail, ArchivoEnormeNoSeLeeEntero) {
    // 41 << 30 is 44023414784, and dividing by 10 gives 4402341478 bytes, about 4.1 GiB. That is
    // more than 4 GiB, so the size does not fit in 32 bits.
    constexpr qint64 Enorme = (qint64(41) << 30) / 10;
    BuzonPrueba buzon;
    const Elemento e = buzon.Unico(Mensaje("Subject: enorme\nContent-Type: text/html", "<p>x</p>"));
    // From here on the file at e.Ruta() is Enorme bytes long, and the small message is still at
    // its start.
    ASSERT_TRUE(pruebas::AgrandarConHueco(e.Ruta(), Enorme));
    const long antes = pruebas::MaximoResidenteKB();
    EXPECT_EQ(e.Tamano(), Enorme);
    EXPECT_EQ(e.Subject(), QStringLiteral("enorme"));
    const std::function<void()> enteras[] = {[&] { e.BodyFormat(); }, [&] { e.Body(); },
                                             [&] { e.HTMLBody(); }, [&] { e.Attachments(); }};
    for (const auto& leer : enteras) EXPECT_EQ(NumeroDe(leer), 7);
    // 64 << 10 KB is 64 MiB. Peak resident memory has to grow by less than that, so none of the
    // calls above may load the file.
    EXPECT_LT(pruebas::MaximoResidenteKB() - antes, 64 << 10);
}

TEST(ElementoMail, ConversacionIgualParaUnaRespuestaYSuOriginal) {
    BuzonPrueba buzon;
    buzon.Escribir("1700000001.A.h", Mensaje("Message-ID: <Raiz.1@Empresa.test>\nSubject: pedido"));
    buzon.Escribir("1700000002.B.h", Mensaje("Message-ID: <r1@x.test>\nIn-Reply-To: <raiz.1@empresa.test>\nSubject: Re: pedido"));
    // Spaces inside the angle brackets of References are ignored. This reply is linked to the root
    // through its first reference, even though In-Reply-To names the other reply.
    buzon.Escribir("1700000003.C.h", Mensaje("Message-ID: <r2@x.test>\nReferences: < Raiz.1@empresa.test > <r1@x.test>\n"
                                              "In-Reply-To: <r1@x.test>\nSubject: Re: Re: pedido"));
    buzon.Escribir("1700000004.D.h", Mensaje("Message-ID: <otro@x.test>\nSubject: otro asunto"));
    // Outlook threads: the GUID inside Thread-Index, whatever the references say.
    const QByteArray guid = QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10");
    // The Thread-Index is 6 leading bytes, the 16-byte GUID and 5 more bytes, base64-encoded. The
    // expected ID is the GUID in uppercase hex, even though References points at the root message.
    const QByteArray indice = (QByteArray::fromHex("01D9A1B2C3D4") + guid + QByteArray(5, 'x')).toBase64();
    buzon.Escribir("1700000005.E.h", Mensaje("Thread-Index: " + indice + "\nReferences: <raiz.1@empresa.test>"));
    // These two messages are identical and carry no identifiers at all.
    buzon.Escribir("1700000006.F.h", Mensaje("Subject: sin identificadores"));
    buzon.Escribir("1700000007.G.h", Mensaje("Subject: sin identificadores"));

    const Elementos items = buzon.Items();
    QStringList ids;
    for (const Elemento& e : items) ids << e.ConversationID();
    static const QRegularExpression forma(QStringLiteral("^[0-9A-F]{32}$"));
    for (const QString& id : ids) EXPECT_TRUE(forma.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_NE(ids[3], ids[0]);
    EXPECT_EQ(ids[4], QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    EXPECT_NE(ids[5], ids[6]);  // told apart by their files
    // Item is 1-based, so Item(6) is ids[5]. Reading it again must give the same ID, so the ID
    // derived from the file is stable.
    EXPECT_EQ(items.Item(6).ConversationID(), ids[5]);
}
