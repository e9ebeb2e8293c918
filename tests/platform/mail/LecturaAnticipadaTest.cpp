#include "platform/mail/LecturaAnticipada.h"

#include "ApoyoPruebas.h"
#include "BuzonPrueba.h"
#include "ErrorEsperado.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <atomic>

using namespace platform::mail;
using pruebas::BuzonPrueba;

namespace {

QByteArray ConCuerpo(const QByteArray& asunto, qsizetype bytes) {
    return pruebas::Mensaje("From: a@b.test\nSubject: " + asunto, QByteArray(bytes, 'x') + '\n');
}

}  // namespace

// Items come out in the folder's order. What was read ahead no longer needs
// its file; what was not is read when asked, with the same answers.
TEST(LecturaAnticipadaMail, EnOrdenYCadaUnoLeidoComoSePidio) {
    BuzonPrueba buzon;
    const Lectura lecturas[] = {Lectura::Completa, Lectura::Asunto, Lectura::Nada,
                                Lectura::Completa};
    for (int i = 0; i < 4; ++i)
        buzon.Escribir("170000000" + QByteArray::number(i) + ".M1P1.host:2,S",
                       ConCuerpo("m" + QByteArray::number(i), 10));
    buzon.Escribir("1700000009.M1P1.host:2,S", "no es correo");
    int pedidas = 0;
    LecturaAnticipada lectura(buzon.Items(), [&](const Elemento&) {
        const int i = pedidas++;
        if (i == 4) throw std::runtime_error("la decisión falla");
        return lecturas[i];
    });
    for (int i = 0; i < 4; ++i) {
        const std::optional<Elemento> e = lectura.Siguiente();
        ASSERT_TRUE(e);
        const QString ruta = e->Ruta();
        const QByteArray crudo = [&] {
            QFile f(ruta);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        ASSERT_TRUE(QFile::remove(ruta));
        if (lecturas[i] != Lectura::Nada) {
            EXPECT_EQ(e->Subject(), QStringLiteral("m%1").arg(i));
        } else {
            // Not read ahead: with its file gone, it is not mail.
            EXPECT_EQ(pruebas::NumeroDe([&] { e->Subject(); }), 438);
        }
        if (lecturas[i] == Lectura::Completa) {
            EXPECT_EQ(e->BodyFormat(), 1);
            EXPECT_EQ(e->Body().trimmed(), QString(10, u'x'));
            EXPECT_EQ(e->Attachments().Count(), 0);
        }
        pruebas::EscribirArchivo(ruta, crudo);
    }
    const std::optional<Elemento> malo = lectura.Siguiente();
    ASSERT_TRUE(malo);
    EXPECT_EQ(pruebas::NumeroDe([&] { malo->Subject(); }), 438);
    EXPECT_FALSE(lectura.Siguiente());
    EXPECT_FALSE(lectura.Siguiente());
}

// What is held at once stays within the limit, except one message larger
// than the limit, which is read alone.
TEST(LecturaAnticipadaMail, RetieneComoMuchoElLimiteOUnMensajeGrande) {
    BuzonPrueba buzon;
    const qsizetype tamanos[] = {20000, 20000, 20000, 400000, 20000, 20000, 20000, 20000};
    for (int i = 0; i < int(std::size(tamanos)); ++i)
        buzon.Escribir("170000000" + QByteArray::number(i) + ".M1P1.host:2,S",
                       ConCuerpo("m", tamanos[i]));
    LecturaAnticipada lectura(buzon.Items(), [](const Elemento&) { return Lectura::Completa; },
                              {100000, 100});
    int vistos = 0;
    while (const std::optional<Elemento> e = lectura.Siguiente()) {
        EXPECT_EQ(e->Body().trimmed().size(), tamanos[vistos]);
        ++vistos;
    }
    EXPECT_EQ(vistos, int(std::size(tamanos)));
    EXPECT_LE(lectura.MaximoRetenido(), 4 * 400000);
    EXPECT_GT(lectura.MaximoRetenido(), 100000);  // the large one was read, alone
}

// A header block read to decide (for the identifier) is held until the item
// is taken: it counts against the limit, however large the headers are.
TEST(LecturaAnticipadaMail, ElBloqueLeidoParaDecidirCuenta) {
    BuzonPrueba buzon;
    constexpr qsizetype Bloque = 100000;
    for (int i = 0; i < 20; ++i)
        buzon.Escribir("17000000" + QByteArray::number(10 + i) + ".M1P1.host:2,S",
                       pruebas::Mensaje("From: a@b.test\nX-Relleno: " + QByteArray(Bloque, 'r') +
                                        "\nSubject: m" + QByteArray::number(i)));
    LecturaAnticipada lectura(buzon.Items(),
                              [](const Elemento& e) {
                                  e.EntryID();
                                  return Lectura::Nada;
                              },
                              {3 * Bloque, 100});
    lectura.Abrir();
    QThread::msleep(300);  // the thread fills what it may hold
    int vistos = 0;
    while (lectura.Siguiente()) ++vistos;
    EXPECT_EQ(vistos, 20);
    EXPECT_GT(lectura.MaximoRetenido(), 2 * Bloque);
    EXPECT_LE(lectura.MaximoRetenido(), 4 * Bloque);
}

// A file of more than 4 GiB asked for in full is handed out unread, and the
// message after it is read as asked.
TEST(LecturaAnticipadaMail, ArchivoEnormeNoSeLee) {
    BuzonPrueba buzon;
    const QString enorme = buzon.Escribir("1700000000.M1P1.host:2,S", ConCuerpo("enorme", 10));
    ASSERT_TRUE(pruebas::AgrandarConHueco(enorme, (qint64(41) << 30) / 10));
    buzon.Escribir("1700000001.M1P1.host:2,S", ConCuerpo("siguiente", 10));
    const long antes = pruebas::MaximoResidenteKB();
    LecturaAnticipada lectura(buzon.Items(), [](const Elemento&) { return Lectura::Completa; });
    const auto primero = lectura.Siguiente();
    const auto segundo = lectura.Siguiente();
    ASSERT_TRUE(primero && segundo);
    EXPECT_EQ(pruebas::NumeroDe([&] { primero->HTMLBody(); }), 7);
    EXPECT_EQ(segundo->Subject(), QStringLiteral("siguiente"));
    EXPECT_LT(pruebas::MaximoResidenteKB() - antes, 64 << 10);
}

// Leaving early, with the thread waiting for room or still reading, neither
// hangs nor reads the rest of the folder.
TEST(LecturaAnticipadaMail, SeDetieneConLaColaLlena) {
    BuzonPrueba buzon;
    for (int i = 0; i < 50; ++i)
        buzon.Escribir("17000000" + QByteArray::number(10 + i) + ".M1P1.host:2,S",
                       ConCuerpo("m", 100));
    for (const int tomados : {0, 1, 2}) {
        std::atomic<int> pedidas = 0;
        {
            LecturaAnticipada lectura(buzon.Items(),
                                      [&](const Elemento&) {
                                          ++pedidas;
                                          return Lectura::Completa;
                                      },
                                      {1, 2});
            lectura.Abrir();
            for (int i = 0; i < tomados; ++i) ASSERT_TRUE(lectura.Siguiente());
            // Give the thread time to fill what it may hold.
            for (int espera = 0; espera < 200 && pedidas < tomados + 2; ++espera)
                QThread::msleep(5);
        }
        // Those handed out, one waiting to be, one waiting for room.
        EXPECT_LE(pedidas, tomados + 2) << tomados;
    }
}

// The decision is not asked before the way is open (Abrir, or the first
// Siguiente), and then sees what was written before it opened. Left closed,
// the reading stops without deciding anything and without hanging.
TEST(LecturaAnticipadaMail, NadaSeDecideAntesDeAbrir) {
    BuzonPrueba buzon;
    constexpr int Total = 3;
    for (int i = 0; i < Total; ++i)
        buzon.Escribir("170000000" + QByteArray::number(i) + ".M1P1.host:2,S", ConCuerpo("m", 10));
    enum class Apertura { Abrir, Siguiente, Nunca };
    for (const Apertura apertura : {Apertura::Abrir, Apertura::Siguiente, Apertura::Nunca}) {
        const int caso = int(apertura);
        std::atomic<int> pedidas = 0;
        std::atomic<int> sinPreparar = 0;
        int preparado = 0;  // plain on purpose: only the opening orders it
        {
            LecturaAnticipada lectura(buzon.Items(), [&](const Elemento&) {
                ++pedidas;
                if (preparado != 1) ++sinPreparar;
                return Lectura::Nada;
            });
            // Long enough for an open reading to decide every item.
            QThread::msleep(50);
            EXPECT_EQ(pedidas, 0) << caso;
            preparado = 1;
            if (apertura == Apertura::Abrir) {
                lectura.Abrir();
                for (int espera = 0; espera < 400 && pedidas < Total; ++espera) QThread::msleep(5);
                EXPECT_EQ(pedidas, Total) << caso;
            }
            if (apertura != Apertura::Nunca) {
                int vistos = 0;
                while (lectura.Siguiente()) ++vistos;
                EXPECT_EQ(vistos, Total) << caso;
            }
        }
        EXPECT_EQ(pedidas, apertura == Apertura::Nunca ? 0 : Total) << caso;
        EXPECT_EQ(sinPreparar, 0) << caso;
    }
}

// The files' stats are taken ahead on another thread: each item still gets
// its own file's time, also for a file a mail client moved from new/ to cur/
// after the listing, and none for one deleted meanwhile.
TEST(LecturaAnticipadaMail, CadaElementoConLaHoraDeSuArchivo) {
    BuzonPrueba buzon;
    constexpr int Total = 300;
    QStringList rutas;
    for (int i = 0; i < Total; ++i) {
        const QByteArray unico = "17000" + QByteArray::number(10000 + i) + ".M1P1.host";
        const bool nuevo = i % 3 == 0;
        rutas << buzon.Escribir(unico + (nuevo ? "" : ":2,S"), ConCuerpo("m", 10), nuevo ? "new" : "cur");
        QFile f(rutas.last());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + 7 * i), QFileDevice::FileModificationTime));
    }
    const Elementos elementos = buzon.Items();
    const QString movido = QString(rutas[30]).replace(QStringLiteral("/new/"), QStringLiteral("/cur/")) +
                           QStringLiteral(":2,S");
    ASSERT_TRUE(QFile::rename(rutas[30], movido));
    ASSERT_TRUE(QFile::remove(rutas[31]));
    std::atomic<int> pedidas = 0;
    LecturaAnticipada lectura(elementos, [&](const Elemento&) {
        // The first one waits, so that the stats thread is well ahead.
        if (pedidas++ == 0) QThread::msleep(50);
        return Lectura::Nada;
    });
    int i = 0;
    while (const std::optional<Elemento> e = lectura.Siguiente()) {
        const std::optional<qint64> segundos = e->SegundosRecibido();
        if (i == 31) {
            EXPECT_FALSE(segundos);
        } else {
            ASSERT_TRUE(segundos) << i;
            EXPECT_EQ(*segundos, 1700000000 + 7 * i) << i;
        }
        if (i == 30) {
            EXPECT_EQ(e->Ruta(), movido);
        }
        ++i;
    }
    EXPECT_EQ(i, Total);
}

// A message read whole answers every header question as when its header
// block alone is read, also where GMime reads the two differently: headers
// longer than what is read for them, a bare CR in a multipart's headers.
TEST(LecturaAnticipadaMail, LeidoEnteroCabecerasComoSoloElBloque) {
    const QByteArray partes =
        "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nhola\n--b--\n";
    const QByteArray casos[] = {
        "From: a@b.test\nX-Relleno: " + QByteArray(1100000, 'r') + "\nSubject: tarde\n\nhola\n",
        "From: a@b.test\nSubject: uno\rdos\nMIME-Version: 1.0\n" + partes,
        "From: a@b.test\rSubject: otro\nMIME-Version: 1.0\n" + partes,
    };
    BuzonPrueba buzon;
    for (int i = 0; i < int(std::size(casos)); ++i)
        buzon.Escribir("170000000" + QByteArray::number(i) + ".M1P1.host:2,S", casos[i]);
    const Elementos items = buzon.Items();
    // The sender first: the subject is then taken from the parsed headers,
    // not from the quick look at the raw block.
    const auto respuestas = [](const Elemento& e) {
        return QStringList{e.SenderEmailAddress(), e.Subject(), e.TipoContenido(), e.ConversationID()};
    };
    LecturaAnticipada lectura(items, [](const Elemento&) { return Lectura::Completa; });
    for (int i = 1; i <= int(std::size(casos)); ++i) {
        const std::optional<Elemento> entero = lectura.Siguiente();
        ASSERT_TRUE(entero);
        EXPECT_EQ(respuestas(*entero), respuestas(items.Item(i))) << i;
    }
}
