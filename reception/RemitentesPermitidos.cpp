/*
 * Turns the allowed-sender settings into an allow-all flag, a set of exact addresses and a set of
 * domains, each trimmed and lower-cased, so that Permite compares without regard to case.
 */
#include "reception/RemitentesPermitidos.h"

#include <QRegularExpression>

namespace reception {

namespace {

QString Normal(const QString& texto) { return texto.trimmed().toLower(); }

}  // namespace

QString DominioDe(const QString& direccion) {
    const QString d = Normal(direccion);
    const qsizetype arroba = d.lastIndexOf(QLatin1Char('@'));
    return arroba < 0 ? QString() : d.mid(arroba + 1);
}

RemitentesPermitidos RemitentesPermitidos::DeLista(const QString& lista) {
    static const QRegularExpression separadores(QStringLiteral("[;,\\s]+"));
    RemitentesPermitidos r;
    for (QString entrada : lista.split(separadores, Qt::SkipEmptyParts)) {
        // "<ana@x.test>" as copied from a mail program.
        if (entrada.startsWith(QLatin1Char('<')) && entrada.endsWith(QLatin1Char('>')))
            entrada = entrada.mid(1, entrada.size() - 2);
        entrada = Normal(entrada);
        const qsizetype arroba = entrada.lastIndexOf(QLatin1Char('@'));
        if (entrada == QLatin1String("*"))
            r.todos_ = true;
        else if (arroba == 0 && entrada.size() > 1 && entrada.count(QLatin1Char('@')) == 1)
            r.dominios_.insert(entrada.mid(1));
        else if (arroba > 0 && arroba < entrada.size() - 1)
            r.direcciones_.insert(entrada);
    }
    return r;
}

RemitentesPermitidos RemitentesPermitidos::DeDominiosPropios(const QStringList& direcciones) {
    RemitentesPermitidos r;
    for (const QString& d : direcciones) {
        const QString dominio = DominioDe(d);
        // Text is required before the "@", so "@x.test" or a bare domain adds no domain here.
        if (!dominio.isEmpty() && Normal(d).indexOf(QLatin1Char('@')) > 0)
            r.dominios_.insert(dominio);
    }
    return r;
}

bool RemitentesPermitidos::Permite(const QString& remitente) const {
    if (todos_) return true;
    const QString direccion = Normal(remitente);
    const QString dominio = DominioDe(direccion);
    // A sender with no "@", or one starting with "@", is refused even when its domain is listed.
    if (dominio.isEmpty() || direccion.startsWith(QLatin1Char('@'))) return false;
    return direcciones_.contains(direccion) || dominios_.contains(dominio);
}

}  // namespace reception
