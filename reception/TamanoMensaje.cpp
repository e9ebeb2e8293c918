/*
 * Turns the EMAIL_TAMANO_MAXIMO setting's text into a byte limit, capped at what the mail store
 * can read, and falls back to TamanoMaximoPredeterminadoMB megabytes.
 */
#include "reception/TamanoMensaje.h"

#include "common/Configuracion.h"
#include "platform/mail/Elemento.h"

namespace reception {

namespace {
constexpr qint64 Mega = 1 << 20;
}

qint64 TamanoMaximoDeAjuste(const QString& valor) {
    bool ok = false;
    const qint64 megas = valor.trimmed().toLongLong(&ok);
    // For example, "0", "-5" or "abc" all give 100 × 1,048,576 = 104,857,600 bytes.
    if (!ok || megas <= 0) return TamanoMaximoPredeterminadoMB * Mega;
    // Compared before multiplying, so a huge number cannot wrap around.
    if (megas > platform::mail::TamanoMaximoLegible / Mega)
        return platform::mail::TamanoMaximoLegible;
    return megas * Mega;
}

qint64 TamanoMaximoMensaje() {
    QString aux;
    return TamanoMaximoDeAjuste(common::Cfg(QStringLiteral("EMAIL_TAMANO_MAXIMO"), aux));
}

}  // namespace reception
