/*
 * Tests ArreglarHtml, which turns each cid: image reference in an HTML body into a file: reference
 * inside the message's subfolder of the attachments folder and swaps apostrophes for double
 * quotes. Also tests its helpers EsImagen and RecorreImagenes. Adjuntos builds a throwaway
 * attachments folder for each case, and Esperado fills the {F} placeholder of an expected body
 * with that folder's message path. A reference with an @ is named by what comes before it. One
 * without an @ is given the next image file in the message folder not used yet, tracked in a
 * comma-joined skip list.
 */
#include "reception/ArreglarHtml.h"

#include "ApoyoPruebas.h"
#include "common/ArchivoTemporal.h"
#include "platform/runtime/ErrorSistema.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using reception::ArreglarHtml;
using reception::EsImagen;
using reception::RecorreImagenes;

namespace {

// Names the message subfolder both in the folders Adjuntos builds and in every path the expected
// bodies hold.
const QString kUidl = QStringLiteral("00000000AB12");

// An attachments folder with one message folder holding the given entries;
// an entry ending in "/" is a subfolder. nullptr: no message folder at all.
class Adjuntos {
public:
    explicit Adjuntos(const std::initializer_list<const char*>* entradas) {
        if (!entradas) return;
        // The message folder is made only when a list is given, so an empty list and nullptr give
        // two different cases: an existing empty folder, and no folder at all.
        QDir(dir_.path()).mkdir(kUidl);
        for (const char* e : *entradas) {
            const QString nombre = QString::fromUtf8(e);
            const QString ruta = dir_.path() + QLatin1Char('/') + kUidl + QLatin1Char('/') + nombre;
            if (nombre.endsWith(QLatin1Char('/'))) QDir().mkdir(ruta);
            else pruebas::EscribirArchivo(ruta, "x");
        }
    }
    QString Carpeta() const { return dir_.path(); }

private:
    // QTemporaryDir removes the folder and everything in it when the Adjuntos object is destroyed,
    // so each case starts with a fresh folder.
    QTemporaryDir dir_;
};

QString Esperado(const char* plantilla, const QString& carpeta) {
    // Every {F} is replaced, so one template may name the folder several times.
    return QString::fromUtf8(plantilla).replace(QStringLiteral("{F}"), carpeta + QLatin1Char('/') + kUidl);
}

}  // namespace

TEST(ArreglarHtml, TablaDeCuerpos) {
    using Lista = std::initializer_list<const char*>;
    // ".jpg" would count as an image (its extension is "jpg") were it not hidden.
    const Lista imagenes = {"a.pdf", ".jpg", "0sub.png/", "b.png", "C.gif", "d.jpg"};
    const Lista vacia = {};
    const Lista subcadena = {"1a.png", "a.png"};
    const Lista puntos = {"a.b.jpg"};
    struct Caso {
        const char* titulo;
        const Lista* archivos;
        const char* cuerpo;
        const char* esperado;
    };
    // In every rewrite the attribute keeps the space before it and gains one more. It is written
    // in lowercase with double quotes whatever its original case and quote, and apostrophes
    // elsewhere in the body become double quotes too.
    const Caso casos[] = {
        {"sin referencias, comillas y apostrofos", &imagenes, "<p class=\"x\" title='t'>l'eau</p>",
         "<p class=\"x\" title=\"t\">l\"eau</p>"},
        {"cid habitual con arroba", &imagenes,
         "<img width=1 src=\"cid:image001.png@01D9A1B2.C3D4E5F0\">",
         "<img width=1  src=\"file:{F}/image001.png\">"},
        {"en mayusculas", &imagenes, "<IMG SRC='CID:Foto.JPG@x'>",
         "<IMG  src=\"file:{F}/Foto.JPG\">"},
        {"la misma referencia dos veces, de una vez", &imagenes,
         "<img src=\"cid:a@1\"><img src=\"CID:A@1\">",
         "<img  src=\"file:{F}/a\"><img  src=\"file:{F}/a\">"},
        {"sin arroba: primera y segunda imagen, sin pdf ni ocultos ni carpetas", &imagenes,
         "<img src=\"cid:uno\"><img src=\"cid:dos\"><img src=\"cid:x@y\">",
         "<img  src=\"file:{F}/b.png\"><img  src=\"file:{F}/C.gif\"><img  src=\"file:{F}/x\">"},
        {"sin arroba, repetida: un solo archivo", &imagenes,
         "<img src=\"cid:uno\"><img src=\"cid:uno\">",
         "<img  src=\"file:{F}/b.png\"><img  src=\"file:{F}/b.png\">"},
        {"carpeta del mensaje vacia", &vacia, "<img src=\"cid:uno\">", "<img  src=\"file:{F}/\">"},
        {"carpeta del mensaje inexistente", nullptr, "<img src=\"cid:uno\">",
         "<img  src=\"file:{F}/\">"},
        {"a.b.jpg no es imagen", &puntos, "<img src=\"cid:uno\">", "<img  src=\"file:{F}/\">"},
        {"a.png se salta tras elegir 1a.png", &subcadena,
         "<img src=\"cid:uno\"><img src=\"cid:dos\">",
         "<img  src=\"file:{F}/1a.png\"><img  src=\"file:{F}/\">"},
        {"sin arroba, repetida en otras mayusculas: la misma imagen", &imagenes,
         "<img src=\"cid:uno\"><img src=\"cid:dos\"><img SRC='CID:UNO'>",
         "<img  src=\"file:{F}/b.png\"><img  src=\"file:{F}/C.gif\"><img  src=\"file:{F}/b.png\">"},
        {"solo se reescribe la referencia, no el texto igual fuera de ella", &imagenes,
         "<p>cid:a@1</p><img src=\"cid:a@1\"><p>src='cid:a@1</p>",
         "<p>cid:a@1</p><img  src=\"file:{F}/a\"><p>src=\"cid:a@1</p>"},
    };
    for (const Caso& c : casos) {
        Adjuntos adjuntos(c.archivos);
        EXPECT_EQ(ArreglarHtml(QString::fromUtf8(c.cuerpo), kUidl, adjuntos.Carpeta()),
                  Esperado(c.esperado, adjuntos.Carpeta()))
            << c.titulo;
    }
}

// The name goes into a file reference: it is made a bare file name as a
// saved attachment's is, so the reference stays in the message's folder.
TEST(ArreglarHtml, ElNombreDeLaReferenciaNoSaleDeLaCarpetaDelMensaje) {
    const Adjuntos adjuntos(nullptr);
    // Only the part after the last slash or backslash is kept and a leading dot is dropped. ".."
    // becomes "adjunto", and an empty name stays empty, which gives a reference to the folder
    // itself.
    const std::pair<const char*, const char*> casos[] = {
        {"<img src=\"cid:../../etc/x@y\">", "<img  src=\"file:{F}/x\">"},
        {"<img src=\"cid:/etc/passwd@y\">", "<img  src=\"file:{F}/passwd\">"},
        {"<img src=\"cid:..\\..\\Windows\\win.ini@y\">", "<img  src=\"file:{F}/win.ini\">"},
        {"<img src=\"cid:..@y\">", "<img  src=\"file:{F}/adjunto\">"},
        {"<img src=\"cid:.oculta.png@y\">", "<img  src=\"file:{F}/oculta.png\">"},
        {"<img src=\"cid:@y\">", "<img  src=\"file:{F}/\">"},
        // Shortened as the saved attachment of that name is.
        {"<img src=\"cid:0123456789012345678901234567890123456789012345678901234.png@y\">",
         "<img  src=\"file:{F}/01234567890123456789012345678901234567890123456789.png\">"},
    };
    for (const auto& [cuerpo, esperado] : casos)
        EXPECT_EQ(ArreglarHtml(QString::fromUtf8(cuerpo), kUidl, adjuntos.Carpeta()),
                  Esperado(esperado, adjuntos.Carpeta()))
            << cuerpo;
}

// Each reference is rewritten where it stands, in one pass: a body of
// about 5 MB with 60,000 distinct references took hours when the whole
// body was searched and rewritten once per reference.
TEST(ArreglarHtml, CuerpoGrandeConMuchasReferencias) {
    const Adjuntos adjuntos(nullptr);
    // The trace open, as during an import: four marks per reference.
    QTemporaryDir temporal;
    // TEMP and TMP both point at a throwaway folder for the length of the test, set before the
    // trace is opened.
    pruebas::VariableEntorno temp("TEMP", temporal.path());
    pruebas::VariableEntorno tmp("TMP", temporal.path());
    common::Traza(1, QString());
    const QString relleno =
        QStringLiteral("<p>Texto del boletín de este mes, con 'apóstrofos'.</p>");
    const QString rellenoEsperado = QString(relleno).replace(u'\'', u'"');
    const QString carpeta = adjuntos.Carpeta() + QLatin1Char('/') + kUidl;
    QString cuerpo, esperado;
    // Each reference names its own image, so all 60,000 are distinct. Each filler holds
    // apostrophes, which the rewrite turns into double quotes.
    for (int i = 0; i < 60000; ++i) {
        cuerpo += QStringLiteral("<img src=\"cid:img%1.png@01D9A1B2\">").arg(i) + relleno;
        esperado += QStringLiteral("<img  src=\"file:%1/img%2.png\">").arg(carpeta).arg(i) +
                    rellenoEsperado;
    }
    // Guards the size the test is about: roughly 90 characters per reference times 60,000.
    ASSERT_GT(cuerpo.size(), 5'000'000);
    const QString resultado = ArreglarHtml(cuerpo, kUidl, adjuntos.Carpeta());
    common::Traza(4, QString());
    // std::mismatch finds the first differing position instead of comparing and printing two 5 MB
    // strings. Both ends must be reached for the bodies to match, which also catches a difference
    // in length.
    const auto [r, e] =
        std::mismatch(resultado.cbegin(), resultado.cend(), esperado.cbegin(), esperado.cend());
    EXPECT_TRUE(r == resultado.cend() && e == esperado.cend())
        << "distinto desde " << (r - resultado.cbegin()) << ": "
        << QStringView(r, std::min<qsizetype>(resultado.cend() - r, 120)).toString().toStdString();
}

// Without a closing quote, the reference is copied unchanged through to the end of the body.
TEST(ArreglarHtml, ReferenciaSinCerrarQuedaComoEsta) {
    const Adjuntos adjuntos(nullptr);
    const std::pair<const char*, const char*> casos[] = {
        {"<img src=\"cid:abc>", "<img src=\"cid:abc>"},
        {"<img src=\"cid:", "<img src=\"cid:"},
        {"<p>a</p><img src=\"cid:", "<p>a</p><img src=\"cid:"},
        // Closed ones before it are still rewritten.
        {"<img src=\"cid:a@1\"><img src=\"cid:x@y><p>fin</p>",
         "<img  src=\"file:{F}/a\"><img src=\"cid:x@y><p>fin</p>"},
    };
    for (const auto& [cuerpo, esperado] : casos)
        EXPECT_EQ(ArreglarHtml(QString::fromUtf8(cuerpo), kUidl, adjuntos.Carpeta()),
                  Esperado(esperado, adjuntos.Carpeta()))
            << cuerpo;
}

// Reaching ADD_FAILURE means no exception was thrown. The error caught must carry
// ArgumentoNoValido.
TEST(ArreglarHtml, CarpetaQueContieneLaReferenciaEsError5) {
    const std::pair<const char*, const char*> casos[] = {
        // The rewritten reference would hold a new one on every pass.
        {"<img src=\"cid:a@b\">", "/datos/src='cid:x"},
    };
    for (const auto& [cuerpo, carpeta] : casos) {
        try {
            ArreglarHtml(QString::fromUtf8(cuerpo), kUidl, QString::fromUtf8(carpeta));
            ADD_FAILURE() << cuerpo;
        } catch (const platform::runtime::ErrorSistema& e) {
            EXPECT_EQ(e.Numero, platform::runtime::Err::ArgumentoNoValido) << cuerpo;
        }
    }
}

TEST(ArreglarHtml, EscribeLasMarcasEnLaTraza) {
    QTemporaryDir temporal;
    pruebas::VariableEntorno temp("TEMP", temporal.path());
    pruebas::VariableEntorno tmp("TMP", temporal.path());
    common::Traza(1, QString());

    const QString carpeta = QStringLiteral("/sin/adjuntos");
    ArreglarHtml(QStringLiteral("<p>nada</p>"), kUidl, carpeta);
    ArreglarHtml(QStringLiteral("<img src='cid:a@b'><img src='cid:c'>"), kUidl, carpeta);

    std::int16_t accion = 5;
    QString extension = QStringLiteral(".txt"), ruta;
    // ruta comes back holding the trace file's path, which is read before the second call.
    common::ArchivoTemporal(accion, QString(), extension, ruta);
    const QString traza = QString::fromUtf8(pruebas::LeerArchivo(ruta));
    accion = 4;
    common::ArchivoTemporal(accion, QString(), extension, ruta);

    // The body with no reference writes CAMBIACOMILLAS, AS, FIN and FIN2. The second body writes
    // AS, AS1, AS2 and DSA for each of its two references, one with an @ and one without.
    const QStringList marcas = {
        QStringLiteral("CAMBIACOMILLAS"), QStringLiteral("AS"), QStringLiteral("FIN"), QStringLiteral("FIN2"),
        QStringLiteral("CAMBIACOMILLAS"),
        QStringLiteral("AS"), QStringLiteral("AS1"), QStringLiteral("AS2"), QStringLiteral("DSA"),
        QStringLiteral("AS"), QStringLiteral("AS1"), QStringLiteral("AS2"), QStringLiteral("DSA"),
        QStringLiteral("FIN"), QStringLiteral("FIN2")};
    // Every mark, the last one included, ends in \r\r\n.
    EXPECT_EQ(traza, marcas.join(QStringLiteral("\r\r\n")) + QStringLiteral("\r\r\n"));
}

// The extension is what follows the first dot, in any case, so a.b.jpg reads as b.jpg and is not
// an image. A name with no dot is taken whole, so png counts, while tiff and an empty extension do
// not. The ",x.png" list passed does not make x.png false.
TEST(EsImagen, PorLaExtensionTrasElPrimerPunto) {
    const std::pair<const char*, bool> casos[] = {
        {"", false},        {"foto.JPG", true},   {"foto.jpeg", true}, {"x.Gif", true},
        {"x.bmp", true},    {"x.png", true},      {"png", true},       {"a.b.jpg", false},
        {"x.tiff", false},  {"x.", false},        {"informe.pdf", false},
    };
    for (const auto& [nombre, esImagen] : casos)
        EXPECT_EQ(EsImagen(QString::fromUtf8(nombre), QStringLiteral(",x.png")), esImagen) << nombre;
}

// The first call picks b.png, the one image not in the list, and appends it. Once every image is
// listed, a call changes neither nombre nor the list.
TEST(RecorreImagenes, AmpliaLaListaODejaElNombreComoEstaba) {
    const std::initializer_list<const char*> archivos = {"a.png", "b.png"};
    Adjuntos adjuntos(&archivos);
    QString omitir = QStringLiteral(",a.png"), nombre;
    RecorreImagenes(kUidl, omitir, nombre, adjuntos.Carpeta());
    EXPECT_EQ(nombre, QStringLiteral("b.png"));
    EXPECT_EQ(omitir, QStringLiteral(",a.png,b.png"));

    nombre = QStringLiteral("previo");
    RecorreImagenes(kUidl, omitir, nombre, adjuntos.Carpeta());
    EXPECT_EQ(nombre, QStringLiteral("previo"));
    EXPECT_EQ(omitir, QStringLiteral(",a.png,b.png"));
}
