/*
 * Small helpers for text and numbers: truncation, lenient number parsing, null-to-text conversion,
 * word counts, error boxes, reversible scrambling and folder paths ending in a slash. Encriptar
 * and Desencriptar share Marca and Clave, so each undoes the other.
 */
#include "components/Utilidades.h"

#include "platform/runtime/Texto.h"
#include "platform/ui/MsgBox.h"

#include <QRegularExpression>

#include <cmath>

namespace components {

namespace {
// Prefix that marks a scrambled text, so plain texts pass through unchanged.
const QLatin1String Marca("~1");
const QByteArray Clave("RecepcionDeEmail");
}  // namespace

QString Utilidades::Truncar(const QString& texto, int n) const {
    // A negative length raises ArgumentoNoValido instead of giving text.
    if (n < 0) platform::runtime::Lanzar(platform::runtime::Err::ArgumentoNoValido);
    // A character outside the BMP (an emoji) is two units: never keep half of it.
    return platform::runtime::CortarSinPartir(texto, n);
}

double Utilidades::ValorNumero(const QString& texto) const {
    QString t = texto.trimmed();
    // The product writes decimals either way; take a lone comma as the separator.
    if (!t.contains(QLatin1Char('.')) && t.count(QLatin1Char(',')) == 1) t.replace(QLatin1Char(','), QLatin1Char('.'));
    else t.remove(QLatin1Char(','));
    // Only the leading number counts: "12abc" gives 12, and text with no leading number gives 0.
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto m = numero.match(t);
    if (!m.hasMatch()) return 0.0;
    const double v = m.captured(0).toDouble();
    // Rounded to four decimals: 0.123456 gives 0.1235.
    return std::round(v * 10000.0) / 10000.0;
}

QString Utilidades::NoNulo(const platform::db::Valor& valor) const {
    if (platform::db::EsNulo(valor)) return QString();
    // A boolean becomes Verdadero or Falso rather than Qt's own text for it.
    if (valor.typeId() == QMetaType::Bool) return valor.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    return valor.toString();
}

int Utilidades::CantidadPalabras(const QString& texto) const {
    // Only spaces separate words, and runs of them count once; tabs and line breaks do not split.
    return static_cast<int>(texto.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

QString Utilidades::QuitarCaracter(const QString& texto, const QString& caracter) const {
    if (caracter.isEmpty()) return texto;
    QString r = texto;
    // Every occurrence goes, whatever its case.
    return r.remove(caracter, Qt::CaseInsensitive);
}

int Utilidades::MostrarError(const platform::runtime::ErrorSistema& error) const {
    QString texto = QStringLiteral("Error %1: %2").arg(error.Numero).arg(error.Descripcion);
    if (!error.Fuente.isEmpty()) texto += QStringLiteral("\r\nOrigen: ") + error.Fuente;
    return platform::ui::MsgBox(texto,
                                platform::ui::Estilo::AbortRetryIgnore + platform::ui::Estilo::Critical,
                                QStringLiteral("Error"));
}

QString Utilidades::Encriptar(const QString& texto) const {
    QByteArray bytes = texto.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ Clave[i % Clave.size()] ^ static_cast<char>(i * 7));
    return Marca + QString::fromLatin1(bytes.toHex().toUpper());
}

QString Utilidades::Desencriptar(const QString& texto) const {
    if (!texto.startsWith(Marca)) return texto;
    const QByteArray hex = texto.mid(Marca.size()).toLatin1();
    QByteArray bytes = QByteArray::fromHex(hex);
    // Text that is not whole hex pairs re-encodes differently, so it is returned as given.
    if (bytes.toHex().toUpper() != hex.toUpper()) return texto;  // not ours
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ Clave[i % Clave.size()] ^ static_cast<char>(i * 7));
    return QString::fromUtf8(bytes);
}

QString Utilidades::RutaConBarra(const QString& carpeta) const {
    // An empty folder gives the separator alone, as the old function did.
    if (carpeta.endsWith(QLatin1Char('/'))) return carpeta;
    return carpeta + QLatin1Char('/');
}

}  // namespace components
