// One identifier for every copy of a message: what synchronisers change in
// a copy does not count, what tells two messages apart does.
#include "BuzonPrueba.h"
#include "platform/mail/IdentidadMensaje.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace platform::mail;
using pruebas::BuzonPrueba;

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");

const QByteArray Original =
    "Received: from mx.y.test by imap.x.test; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "From: Ana <ana@y.test>\r\nTo: ventas@x.test\r\nSubject: pedido\r\n  de tornillos\r\n"
    "Message-ID: <1@y.test>\r\n\r\ncuerpo\r\n";

QByteArray Cambiado(QByteArray m, const char* de, const char* a) { return m.replace(de, a); }

}  // namespace

TEST(IdentidadMensaje, LasCopiasDeUnMensajeYSoloEllasDanUnIdentificador) {
    const QString id = IdentificadorMensaje(Cuenta, Original);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch()) << id.toStdString();
    const struct {
        const char* que;
        QByteArray mensaje;
        bool mismo;
    } casos[] = {
        {"copia de mbsync: LF y su X-TUID", pruebas::CopiaSincronizada(Original, "Xzesumpss Kz9"), true},
        {"X-TUID en medio, en minúsculas, con continuación",
         Cambiado(Original, "To:", "x-tuid: abc\r\n\tsigue\r\nTo:"), true},
        {"fines de línea mezclados", Cambiado(Original, "Subject: pedido\r\n", "Subject: pedido\n"), true},
        {"otro cuerpo", Cambiado(Original, "cuerpo", "otro"), true},
        {"otra entrega: otro Received", Cambiado(Original, "10:00:00", "10:00:01"), false},
        {"otro pliegue", Cambiado(Original, "\r\n  de", " de"), false},
        {"un campo que empieza como X-TUID", Cambiado(Original, "To:", "X-TUIDS: 1\r\nTo:"), false},
        {"cabecera añadida", Cambiado(Original, "To:", "X-Spam: no\r\nTo:"), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(IdentificadorMensaje(Cuenta, c.mensaje) == id, c.mismo) << c.que;
    // The account is part of it, compared as the database does.
    EXPECT_EQ(IdentificadorMensaje(QStringLiteral(" Ventas@X.test "), Original), id);
    EXPECT_NE(IdentificadorMensaje(QStringLiteral("compras@x.test"), Original), id);
}

// Held as its digest, an identifier comes back the same; nothing else is one.
TEST(IdentidadMensaje, LaHuellaEsElIdentificadorYNadaMas) {
    const QString id = IdentificadorMensaje(Cuenta, Original);
    HuellaMensaje huella{};
    ASSERT_TRUE(HuellaDeIdentificador(id, huella));
    EXPECT_EQ(IdentificadorDeHuella(huella), id);
    const HuellaMensaje antes = huella;
    for (const QString& otro : {id.toUpper(), id.left(63), id + u'0', QString(id).replace(0, 1, u'g'),
                                QStringLiteral("1700000000.M1P1.host"), QString()}) {
        EXPECT_FALSE(HuellaDeIdentificador(otro, huella)) << otro.toStdString();
        EXPECT_EQ(huella, antes);
    }
}

TEST(IdentidadMensaje, SinCamposDeCabeceraNoHayIdentificador) {
    static const char binario[] = "\x00\x01\x02 binario: no\n\nzz";
    const QByteArray casos[] = {
        "",
        "\r\nSubject: tras una linea en blanco\r\n\r\nx",
        "esto no es un correo\nni tiene cabeceras\n",
        QByteArray(binario, sizeof binario - 1),
        "X-TUID: solo el de mbsync\n\n",
    };
    for (const QByteArray& c : casos)
        EXPECT_TRUE(IdentificadorMensaje(Cuenta, c).isEmpty()) << c.toStdString();
}

// The item's identifier is the message's: two stores that name one message
// differently agree on it, and a file this workstation has met before needs
// no reading at all.
TEST(IdentidadMensaje, ElementoDeDosAlmacenesYRecordado) {
    BuzonPrueba a(QString(), Cuenta), b(QString(), Cuenta), otra(QString(), QStringLiteral("compras@x.test"));
    a.Escribir("1700000000.M1P1.puesto-a:2,S", Original);
    b.Escribir("1797164803.547_1.puesto-b,U=1:2,", pruebas::CopiaSincronizada(Original, "7FQWXcZG2Dr9"), "new");
    otra.Escribir("1700000000.M1P1.puesto-a:2,S", Original);
    const Elemento ea = a.Items().Item(1), eb = b.Items().Item(1);
    EXPECT_EQ(ea.EntryID(), IdentificadorMensaje(Cuenta, Original));
    EXPECT_EQ(eb.EntryID(), ea.EntryID());
    EXPECT_TRUE(ea.EntryIDLeido());
    EXPECT_NE(ea.EntradaArchivo(), eb.EntradaArchivo());
    EXPECT_EQ(ea.EntradaArchivo(), QStringLiteral("1700000000.M1P1.puesto-a"));
    EXPECT_NE(otra.Items().Item(1).EntryID(), ea.EntryID());

    // Remembered before it is asked: the file is not read (here it is gone).
    const Elemento recordado = a.Items().Item(1);
    ASSERT_TRUE(QFile::remove(recordado.Ruta()));
    recordado.RecordarEntryID(ea.EntryID());
    EXPECT_EQ(recordado.EntryID(), ea.EntryID());
    EXPECT_FALSE(recordado.EntryIDLeido());
    // Once known, it stays what it is; and only its own form is taken, as
    // it names a folder.
    eb.RecordarEntryID(QString(64, u'a'));
    EXPECT_EQ(eb.EntryID(), ea.EntryID());
    const Elemento otro = b.Items().Item(1);
    otro.RecordarEntryID(QStringLiteral("../../fuera"));
    EXPECT_EQ(otro.EntryID(), ea.EntryID());
    EXPECT_TRUE(otro.EntryIDLeido());
}
