/*
 * Tests how the items of a maildir folder are listed, covering which entries in cur/ and new/
 * count as mail, their order and 1-based indexing, and what is reported for entries that are left
 * out. Every test builds a fresh BuzonPrueba and writes files with Escribir, giving the name and
 * optionally the subfolder, or uses links, directories and plain files. It then reads them through
 * Items, Item and Omitidos. EntryID has to survive the renames a mail client makes when it sets
 * flags. EntradaArchivo has to be a bounded, safe, unique string derived from the file name with
 * synchroniser fields removed. ReceivedTime is the file's modification time.
 */
#include "BuzonPrueba.h"
#include "ErrorEsperado.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace platform::mail;
using pruebas::BuzonPrueba;
using pruebas::Mensaje;
using pruebas::NumeroDe;

namespace {

// Builds a minimal message with a fixed sender, so the tests can tell items apart by subject
// alone.
QByteArray ConAsunto(const QByteArray& asunto) {
    return Mensaje("From: a@b.test\nSubject: " + asunto);
}

QStringList Asuntos(const Elementos& items) {
    QStringList asuntos;
    for (const Elemento& e : items) asuntos << e.Subject();
    return asuntos;
}

}  // namespace

// Items from cur/ and new/ are merged and sorted by file name rather than by folder. The tmp/
// file, the dotfile and the subdirectory are all left out. Item is 1-based: Item(3) is the last of
// three, and indices 0 and 4 raise error 5.
TEST(ElementosMail, CurYNewEnOrdenDeNombreUnicoNuncaTmp) {
    BuzonPrueba buzon;
    buzon.Escribir("1700000300.M3P1.host", ConAsunto("tercero"), "new");
    buzon.Escribir("1700000100.M1P1.host:2,RS", ConAsunto("primero"), "cur");
    buzon.Escribir("1700000200.M2P1.host:2,", ConAsunto("segundo"), "cur");
    buzon.Escribir("1700000150.M9P1.host", ConAsunto("a medio entregar"), "tmp");
    buzon.Escribir(".oculto", ConAsunto("oculto"), "cur");
    QDir().mkpath(buzon.Bandeja() + QStringLiteral("/cur/subcarpeta"));

    const Elementos items = buzon.Items();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(Asuntos(items), (QStringList{QStringLiteral("primero"), QStringLiteral("segundo"),
                                           QStringLiteral("tercero")}));
    EXPECT_EQ(items.Item(3).Subject(), QStringLiteral("tercero"));
    EXPECT_EQ(NumeroDe([&] { items.Item(0); }), 5);
    EXPECT_EQ(NumeroDe([&] { items.Item(4); }), 5);
}

TEST(ElementosMail, EntryIDNoCambiaAlMoverseNiAlMarcarse) {
    BuzonPrueba buzon;
    const QString nuevo = buzon.Escribir("1700000100.M1P1.host", ConAsunto("movido"), "new");
    // The item is taken before any rename, so the test can later check that it still reads its
    // file.
    const Elemento antes = buzon.Items().Item(1);
    const QString id = antes.EntryID();
    EXPECT_EQ(antes.EntradaArchivo(), QStringLiteral("1700000100.M1P1.host"));

    // A mail client reads it: new/ to cur/ with the seen flag, then replied.
    const QString leido = buzon.Bandeja() + QStringLiteral("/cur/1700000100.M1P1.host:2,S");
    // The file keeps its unique part and gains the ":2,S" flags suffix, so the EntryID has to come
    // from that unique part.
    ASSERT_TRUE(QFile::rename(nuevo, leido));
    EXPECT_EQ(buzon.Items().Item(1).EntryID(), id);
    // The item listed before the move still finds its file.
    EXPECT_EQ(antes.Subject(), QStringLiteral("movido"));
    // Appending 'R' adds the replied flag, and again only the flags change.
    ASSERT_TRUE(QFile::rename(leido, leido + u'R'));
    EXPECT_EQ(buzon.Items().Item(1).EntryID(), id);
    EXPECT_EQ(buzon.Items().Item(1).EntradaArchivo(), antes.EntradaArchivo());
    EXPECT_EQ(buzon.Items().Item(1).ReceivedTime(), antes.ReceivedTime());
}

// The identifier of the file's name (what earlier versions stored): safe and
// unique whatever the name.
TEST(ElementosMail, EntradaArchivoSeguraYUnicaConNombresRaros) {
    // The first two names differ only in ' versus _, so replacing unsafe characters alone would
    // make them collide. The 230- and 229-character names both exceed 100 characters, so cutting
    // at the length limit alone would also make them collide.
    const QByteArray nombres[] = {
        "1700000001.M1P1.host'; DROP TABLE x;--",
        "1700000001.M1P1.host_; DROP TABLE x;--",
        "1700000002.M2P1.mi equipo",
        "1700000003.M3P1.equipo\x01\x7f",
        "1700000004.M4P1.se\xc3\xb1or",
        "1700000005.M5P1.\xff\xfe",
        "1700000006.M6P1.host,S=1234,W=1260",
        "1700000007.M7P1." + QByteArray(230, 'x'),
        "1700000007.M7P1." + QByteArray(229, 'x'),
        "1700000008.M8P1.a\\b",
    };
    BuzonPrueba buzon;
    for (const QByteArray& n : nombres) buzon.Escribir(n + ":2,S", ConAsunto("x"));
    const Elementos items = buzon.Items();
    ASSERT_EQ(items.Count(), int(std::size(nombres)));
    // The pattern allows at most 100 characters. The first must be a letter, a digit or '_', which
    // rules out "." and "..".
    static const QRegularExpression seguro(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._,=+-]{0,99}$"));
    QSet<QString> vistos;
    for (const Elemento& e : items) {
        const QString id = e.EntradaArchivo();
        EXPECT_TRUE(seguro.match(id).hasMatch()) << id.toStdString();
        EXPECT_NE(id, QStringLiteral(".."));
        vistos.insert(id);
        // The count of distinct IDs is used as the 1-based position. It equals the loop's position
        // only while every ID so far is new, so a duplicate also shows up here.
        EXPECT_EQ(id, buzon.Items().Item(int(vistos.size())).EntradaArchivo()) << "no determinista";
    }
    EXPECT_EQ(vistos.size(), qsizetype(std::size(nombres)));
    // A name that is already safe is kept as it is.
    EXPECT_TRUE(vistos.contains(QStringLiteral("1700000006.M6P1.host")));
}

// Synchronisers keep the arrival time as the file's modification time; the
// number in the name is when the file was written here, and the fields they
// add to the name (",U=", ",S=", ",W=") are not part of the file's entry.
TEST(ElementosMail, RecibidoEsLaFechaDelArchivoYEntradaArchivoSinCampos) {
    // This time is deliberately different from every number in the names, so the checks can tell
    // whether ReceivedTime comes from the file's timestamp or from its name.
    const QDateTime mtime = QDateTime::fromSecsSinceEpoch(1650000000);
    struct Caso {
        QByteArray nombre;
        const char* sub;
        QString id;
    };
    // The ",U=", ",S=" and ",W=" fields are removed in any order and with or without the ":2,"
    // suffix. A comma followed by anything else stays, as in "a,b". Names with no dot, or with no
    // time at all, are kept unchanged.
    const Caso casos[] = {
        {"1700000000.M1P1.host:2,S", "cur", QStringLiteral("1700000000.M1P1.host")},
        {"1700000000:2,S", "cur", QStringLiteral("1700000000")},
        {"entregado-sin-hora:2,S", "cur", QStringLiteral("entregado-sin-hora")},
        {"17000000001234.M1P1.host", "new", QStringLiteral("17000000001234.M1P1.host")},
        {"1796927272.5107_1.host,U=1:2,", "cur", QStringLiteral("1796927272.5107_1.host")},
        {"1796927272.5107_1.host,U=77:2,S", "cur", QStringLiteral("1796927272.5107_1.host")},
        {"1796927272.5107_1.host,U=1", "new", QStringLiteral("1796927272.5107_1.host")},
        {"1700000006.M6P1.host,S=1234,W=1260:2,RS", "cur", QStringLiteral("1700000006.M6P1.host")},
        {"1700000006.M6P1.host,S=1234,W=1260", "new", QStringLiteral("1700000006.M6P1.host")},
        {"1700000006.M6P1.host,S=12,W=13,U=9:2,", "cur", QStringLiteral("1700000006.M6P1.host")},
        {"1700000006.M6P1.a,b:2,", "cur", QStringLiteral("1700000006.M6P1.a,b")},
    };
    for (const Caso& c : casos) {
        BuzonPrueba buzon;
        QFile f(buzon.Escribir(c.nombre, ConAsunto("x"), c.sub));
        // The file is opened because Qt only sets the modification time on an open file. It is set
        // after Escribir so that writing does not overwrite it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
        f.close();
        const Elemento e = buzon.Items().Item(1);
        EXPECT_EQ(e.ReceivedTime(), mtime) << c.nombre.constData();
        // The time has to come back in local time, not UTC.
        EXPECT_EQ(e.ReceivedTime().timeSpec(), Qt::LocalTime);
        EXPECT_EQ(e.EntradaArchivo(), c.id) << c.nombre.constData();
    }
}

// Files synchronisers keep beside cur/ and new/, or inside them with a dot,
// are never mail.
TEST(ElementosMail, ArchivosDeSincronizadoresNoSonCorreo) {
    BuzonPrueba buzon;
    buzon.Escribir("1700000000.M1P1.host,U=1:2,S", ConAsunto("mensaje"));
    // The synchroniser state files sit in the folder itself, next to cur/ and new/. The dotfiles
    // written through Escribir sit inside them. None of them may be listed.
    for (const char* nombre : {".mbsyncstate", ".uidvalidity", "dovecot-uidlist",
                               "dovecot.index", "dovecot-keywords"}) {
        QFile f(buzon.Bandeja() + u'/' + QLatin1String(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ConAsunto("no es correo"));
    }
    buzon.Escribir(".mbsyncstate.lock", ConAsunto("no es correo"));
    buzon.Escribir(".uidvalidity", ConAsunto("no es correo"), "new");
    const Elementos items = buzon.Items();
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Item(1).Subject(), QStringLiteral("mensaje"));
}

TEST(ElementosMail, CarpetaSinMaildirNoTieneElementos) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("cuenta/Bandeja de entrada")));
    const Elementos items = Aplicacion(dir.path())
                                .GetNamespace(QStringLiteral("MAPI"))
                                .Folders(QStringLiteral("cuenta"))
                                .Folders(QStringLiteral("Bandeja de entrada"))
                                .Items();
    // A folder without cur/ and new/ is not an error. It simply lists nothing, and iterating over
    // it does nothing.
    EXPECT_EQ(items.Count(), 0);
    EXPECT_TRUE(items.begin() == items.end());
}

TEST(ElementosMail, EnlacesYLoQueNoEsArchivoNoSonElementos) {
    BuzonPrueba buzon;
    QTemporaryDir fuera;
    const QString ajeno = fuera.filePath(QStringLiteral("ajeno"));
    QFile f(ajeno);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ConAsunto("de fuera del almacen"));
    f.close();
    const QString dentro = buzon.Escribir("1700000100.M1P1.host:2,S", ConAsunto("dentro"), "cur");
    const QString cur = buzon.Bandeja() + QStringLiteral("/cur/");
    // The store contains links to a file outside it, to a system file and to a message inside it,
    // plus a directory named like a message. None of these may be read as an item, even the link
    // that points at a real message.
    ASSERT_TRUE(QFile::link(ajeno, cur + QStringLiteral("1700000200.M2P1.host:2,S")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), cur + QStringLiteral("1700000300.M3P1.host:2,S")));
    ASSERT_TRUE(QFile::link(dentro, buzon.Bandeja() + QStringLiteral("/new/1700000400.M4P1.host")));
    QDir().mkpath(cur + QStringLiteral("1700000500.M5P1.host"));

    const Elementos items = buzon.Items();
    EXPECT_EQ(Asuntos(items), QStringList{QStringLiteral("dentro")});
    QStringList omitidos = items.Omitidos();
    // The omitted entries are sorted so the comparison does not depend on the order in which they
    // were listed. Each is reported by its path inside the store, not by the link's target.
    omitidos.sort();
    EXPECT_EQ(omitidos, (QStringList{cur + QStringLiteral("1700000200.M2P1.host:2,S"),
                                     cur + QStringLiteral("1700000300.M3P1.host:2,S"),
                                     cur + QStringLiteral("1700000500.M5P1.host"),
                                     buzon.Bandeja() + QStringLiteral("/new/1700000400.M4P1.host")}));
}
