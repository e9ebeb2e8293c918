#include "reception/ArreglarHtml.h"

#include "common/ArchivoTemporal.h"
#include "common/Contexto.h"
#include "platform/mail/NombreSeguro.h"
#include "platform/runtime/ErrorSistema.h"
#include "reception/AdjuntosMensaje.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>

namespace reception {

namespace {

using platform::runtime::Lanzar;
namespace Err = platform::runtime::Err;

const QString kReferenciaCid = QStringLiteral("src='cid:");

void Marca(const char* marcador) { common::Traza(2, QString::fromLatin1(marcador)); }

// Normal files only: no folders, no dot-files (Linux's hidden entries), no
// sockets or broken links. Sorted by name, ignoring case as the Windows
// listing did, so the same folder always hands out its images in one order.
QStringList ArchivosNormales(const QString& carpeta) {
    QStringList nombres = QDir(carpeta).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(nombres.begin(), nombres.end(), [](const QString& a, const QString& b) {
        const int r = a.compare(b, Qt::CaseInsensitive);
        return r != 0 ? r < 0 : a < b;
    });
    return nombres;
}

// The images of the message's folder handed out to references without a
// name, as RecorreImagenes would one call after another. A file it passes
// over once (already handed out, or not an image) it passes over on every
// later call, so the folder is listed once and walked once.
class ImagenesDeLaCarpeta {
public:
    ImagenesDeLaCarpeta(const QString& uidl, const QString& carpetaAdjuntos)
        : carpeta_(
              common::Util().RutaConBarra(common::Util().RutaConBarra(carpetaAdjuntos) + uidl)) {}

    // Empty when none is left.
    QString Siguiente() {
        if (!listadas_) {
            archivos_ = ArchivosNormales(carpeta_);
            listadas_ = true;
        }
        while (siguiente_ < archivos_.size()) {
            const QString& nombre = archivos_[siguiente_++];
            if (omitir_.contains(nombre, Qt::CaseInsensitive)) continue;
            if (EsImagen(nombre, omitir_)) {
                omitir_ += QLatin1Char(',') + nombre;
                return nombre;
            }
        }
        return {};
    }

private:
    const QString carpeta_;
    bool listadas_ = false;
    QStringList archivos_;
    qsizetype siguiente_ = 0;
    QString omitir_;
};

// What two references are told apart by: their text with its case folded
// one code point at a time, as Qt's comparisons without case fold it.
QString Plegado(QStringView texto) {
    QString plegado;
    plegado.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
            const char32_t punto = QChar::toCaseFolded(QChar::surrogateToUcs4(c, texto[++i]));
            plegado += QChar::fromUcs4(punto);
        } else {
            plegado += c.toCaseFolded();
        }
    }
    return plegado;
}

// The name a reference gives its picture, made a bare file name as the
// names of saved attachments are: "cid:../../etc/x@y" must not point the
// viewer outside the message's folder. No name stays no name.
QString NombreDeReferencia(const QString& nombre) {
    if (nombre.isEmpty()) return nombre;
    return NombreArchivoAdjunto(platform::mail::NombreArchivoSeguro(nombre));
}

}  // namespace

QString ClaveContentId(QStringView contentId) { return Plegado(contentId); }

QString ArreglarHtml(const QString& codigoHtml, const QString& uidl,
                     const QString& carpetaAdjuntos, const ArchivosPorContentId& porContentId) {
    QString cuerpo = codigoHtml;
    cuerpo.replace(QLatin1Char('"'), QLatin1Char('\''));
    Marca("CAMBIACOMILLAS");

    // One pass: each reference is rewritten where it stands, and one met
    // before (its name compared without case) takes the same rewriting. The
    // rewritten text is never searched again.
    const QString prefijo = common::Util().RutaConBarra(carpetaAdjuntos) + uidl;
    QHash<QString, QString> hechas;
    ImagenesDeLaCarpeta imagenes(uidl, carpetaAdjuntos);
    QString salida;
    salida.reserve(cuerpo.size());
    qsizetype desde = 0;
    bool sinCerrar = false;
    for (;;) {
        const qsizetype a = cuerpo.indexOf(kReferenciaCid, desde, Qt::CaseInsensitive);
        if (a < 0) break;
        const qsizetype b = cuerpo.indexOf(QLatin1Char('\''), a + 5);
        // A reference without its closing quote is left as it is: it can only be
        // the last one, and one bad picture must not keep the message out.
        if (b < 0) {
            sinCerrar = true;
            break;
        }
        salida += QStringView(cuerpo).mid(desde, a - desde);
        desde = b + 1;

        const QStringView anterior = QStringView(cuerpo).mid(a, b - a + 1);
        const QStringView contenido =
            anterior.mid(kReferenciaCid.size(), anterior.size() - kReferenciaCid.size() - 1);
        const QString clave = Plegado(contenido);
        if (const auto hecha = hechas.constFind(clave); hecha != hechas.cend()) {
            salida += *hecha;
            continue;
        }
        Marca("AS");
        Marca("AS1");

        QString nombre;
        const qsizetype arroba = contenido.indexOf(QLatin1Char('@'));
        if (arroba < 0) {
            nombre = imagenes.Siguiente();
        } else {
            // "cid:image001.png@01D…": the part before "@" is the file's name,
            // cleaned as a saved attachment's so it stays in the message's folder.
            nombre = NombreDeReferencia(contenido.left(arroba).toString());
            if (const auto parte = porContentId.constFind(clave);
                parte != porContentId.cend() &&
                (nombre.isEmpty() || !QFileInfo::exists(prefijo + QLatin1Char('/') + nombre)))
                nombre = *parte;
        }
        Marca("AS2");

        // A folder or identifier holding "src='cid:" would put a reference
        // back into the stored body, inside every rewritten one.
        if (prefijo.contains(kReferenciaCid, Qt::CaseInsensitive)) {
            Lanzar(Err::ArgumentoNoValido,
                   QStringLiteral("La carpeta de adjuntos o el identificador contiene \"%1\"")
                       .arg(kReferenciaCid));
        }
        const QString nueva = QStringLiteral(" src='file:") + prefijo + QLatin1Char('/') + nombre
                              + QLatin1Char('\'');
        Marca("DSA");
        salida += nueva;
        hechas.insert(clave, nueva);
    }
    // The trace shows one more look when it found nothing to rewrite or a
    // reference left open.
    if (hechas.isEmpty() || sinCerrar) Marca("AS");
    salida += QStringView(cuerpo).mid(desde);
    Marca("FIN");

    salida.replace(QLatin1Char('\''), QLatin1Char('"'));
    Marca("FIN2");
    return salida;
}

void RecorreImagenes(const QString& uidl, QString& imagenesOmitir, QString& rutaDevuelta,
                     const QString& carpetaAdjuntos) {
    const auto& util = common::Util();
    const QString carpeta = util.RutaConBarra(util.RutaConBarra(carpetaAdjuntos) + uidl);
    // A missing folder lists nothing: no image is chosen.
    for (const QString& nombre : ArchivosNormales(carpeta)) {
        if (imagenesOmitir.contains(nombre, Qt::CaseInsensitive)) continue;
        if (EsImagen(nombre, imagenesOmitir)) {
            imagenesOmitir += QLatin1Char(',') + nombre;
            rutaDevuelta = nombre;
            return;
        }
    }
}

bool EsImagen(const QString& ruta, const QString& /*omitir*/) {
    if (ruta.isEmpty()) return false;
    const qsizetype punto = ruta.indexOf(QLatin1Char('.'));
    const QString extension = punto < 0 ? ruta : ruta.mid(punto + 1);
    static const QString kExtensiones[] = {QStringLiteral("JPG"), QStringLiteral("GIF"),
                                           QStringLiteral("BMP"), QStringLiteral("PNG"),
                                           QStringLiteral("JPEG")};
    return std::any_of(std::begin(kExtensiones), std::end(kExtensiones), [&](const QString& e) {
        return extension.compare(e, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace reception
