/*
 * Derives a message's entry identifier from its header block, and converts identifiers to bytes
 * and back. CabecerasComparables reduces a block to its field lines, LF-terminated and without
 * X-TUID fields. IdentificadorMensaje hashes the case-folded account and those lines with SHA-256
 * into lowercase hex. EsIdentificadorMensaje recognizes that form, and HuellaDeIdentificador and
 * IdentificadorDeHuella convert it to HuellaMensaje bytes and back.
 */
#include "platform/mail/IdentidadMensaje.h"

#include <QCryptographicHash>

namespace platform::mail {

namespace {

// "Name:" at the start of the line, the name printable ASCII (blanks before
// the colon are the obsolete form, still met).
qsizetype LargoNombre(const QByteArray& linea) {
    qsizetype i = 0;
    while (i < linea.size() && linea[i] > 32 && linea[i] < 127 && linea[i] != ':') ++i;
    qsizetype fin = i;
    while (fin < linea.size() && (linea[fin] == ' ' || linea[fin] == '\t')) ++fin;
    // "Subject : x" gives 7; a line whose name is not followed by a colon gives -1.
    return i > 0 && fin < linea.size() && linea[fin] == ':' ? i : -1;
}

bool EsTuid(const QByteArray& linea, qsizetype largoNombre) {
    return largoNombre == 6 && qstrnicmp(linea.constData(), "X-TUID", 6) == 0;
}

}  // namespace

QByteArray CabecerasComparables(const QByteArray& bloque) {
    QByteArray resultado;
    resultado.reserve(bloque.size());
    bool campos = false;
    bool saltar = false;  // inside an X-TUID field, continuation lines included
    qsizetype i = 0;
    while (i < bloque.size()) {
        qsizetype fin = bloque.indexOf('\n', i);
        if (fin < 0) fin = bloque.size();
        QByteArray linea = bloque.mid(i, fin - i);
        i = fin + 1;
        // Each line is stored without CR and with LF added, so CRLF and LF blocks yield the same
        // bytes.
        if (linea.endsWith('\r')) linea.chop(1);
        if (linea.isEmpty()) break;  // the blank line that closes the block
        const bool continuacion = linea[0] == ' ' || linea[0] == '\t';
        if (!continuacion) {
            const qsizetype nombre = LargoNombre(linea);
            campos = campos || nombre > 0;
            // Each field line decides whether its continuation lines are skipped too, so an X-TUID
            // field is left out whole.
            saltar = EsTuid(linea, nombre);
        }
        if (saltar) continue;
        resultado += linea;
        resultado += '\n';
    }
    // A block with no field line gives nothing to hash.
    return campos ? resultado : QByteArray();
}

QString IdentificadorMensaje(const QString& cuenta, const QByteArray& bloque) {
    const QByteArray cabeceras = CabecerasComparables(bloque);
    if (cabeceras.isEmpty()) return {};
    QCryptographicHash huella(QCryptographicHash::Sha256);
    // The account as the database compares it: without regard to case.
    huella.addData(cuenta.trimmed().toCaseFolded().toUtf8());
    // The NUL byte marks where the account ends and the headers begin.
    huella.addData(QByteArrayView("\0", 1));
    huella.addData(cabeceras);
    return QString::fromLatin1(huella.result().toHex());
}

bool EsIdentificadorMensaje(const QString& texto) {
    if (texto.size() != 64) return false;
    for (const QChar c : texto)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

namespace {
int Cifra(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}
}  // namespace

bool HuellaDeIdentificador(const QString& texto, HuellaMensaje& huella) {
    // Digits are decoded into a local copy, and huella is assigned only when every digit is valid.
    // Cifra refuses uppercase, so "A3" fails, while "a3" gives 10 << 4 | 3 = 163.
    if (texto.size() != 2 * qsizetype(huella.size())) return false;
    HuellaMensaje leida;
    const auto* c = reinterpret_cast<const char16_t*>(texto.constData());
    for (std::size_t i = 0; i < leida.size(); ++i) {
        const int alta = Cifra(c[2 * i]), baja = Cifra(c[2 * i + 1]);
        if (alta < 0 || baja < 0) return false;
        leida[i] = static_cast<unsigned char>(alta << 4 | baja);
    }
    huella = leida;
    return true;
}

QString IdentificadorDeHuella(const HuellaMensaje& huella) {
    static const char16_t cifras[] = u"0123456789abcdef";
    QString texto(2 * qsizetype(huella.size()), Qt::Uninitialized);
    char16_t* c = reinterpret_cast<char16_t*>(texto.data());
    for (std::size_t i = 0; i < huella.size(); ++i) {
        c[2 * i] = cifras[huella[i] >> 4];
        c[2 * i + 1] = cifras[huella[i] & 0xf];
    }
    return texto;
}

}  // namespace platform::mail
