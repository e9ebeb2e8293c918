#include "reception/AdjuntosMensaje.h"

#include "common/Contexto.h"

namespace reception {

namespace {

constexpr int MaximoBytes = 240;
// The characters a long name keeps before its extension.
constexpr int Largo = 50;
constexpr qsizetype MaximoExtension = 10;

// What follows the last dot when it reads as a file type: letters and
// digits, and short ("pdf", "docx", the "15" of "2024.01.15"). None when
// the name has no such ending.
QString Extension(const QString& nombre) {
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    if (punto <= 0) return {};
    const QStringView extension = QStringView(nombre).mid(punto + 1);
    if (extension.isEmpty() || extension.size() > MaximoExtension) return {};
    for (const QChar c : extension)
        if (!c.isLetterOrNumber()) return {};
    return extension.toString();
}

}  // namespace

QString NombreArchivoAdjunto(const QString& nombre) {
    QString resultado = nombre;
    if (nombre.size() > Largo) {
        const QString extension = Extension(nombre);
        if (!extension.isEmpty()) {
            // The stem is cut, the type kept: "Garcia S.L. - obra.pdf" stays a pdf.
            QString raiz =
                common::Util().Truncar(nombre.left(nombre.size() - extension.size() - 1), Largo);
            // Never half of a character outside the basic plane.
            if (raiz.size() == Largo && raiz.back().isHighSurrogate()) raiz.chop(1);
            resultado = raiz + QLatin1Char('.') + extension;
        } else {
            // No type to keep: the first characters, ".", and what followed the
            // first dot without its dots, as the name was always saved.
            const qsizetype punto = nombre.indexOf(QLatin1Char('.'));
            QString resto = punto >= 0 ? nombre.mid(punto + 1) : nombre;
            resto.remove(QLatin1Char('.'));
            resultado = common::Util().Truncar(nombre, Largo) + QLatin1Char('.') + resto;
        }
    }
    // A long extension part can pass the file system's limit: shorten what
    // stands before the last dot, so the real extension survives.
    while (resultado.toUtf8().size() > MaximoBytes) {
        const qsizetype punto = resultado.lastIndexOf(QLatin1Char('.'));
        resultado.remove(punto > 0 ? punto - 1 : resultado.size() - 1, 1);
    }
    return resultado;
}

}  // namespace reception
