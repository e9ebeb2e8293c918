#pragma once
// Who may have a mail command answered. A command sends customer data to
// whatever From: says, so only senders the company names, or by default its
// own domains, are answered.
#include <QSet>
#include <QString>
#include <QStringList>

namespace reception {

// What follows the last "@" of an address, in lower case; empty when there
// is no "@".
QString DominioDe(const QString& direccion);

class RemitentesPermitidos {
public:
    // A list as EMAIL_COMANDOS_REMITENTES holds it: addresses and "@domain"
    // entries separated by ";", "," or blanks; "*" lets anyone in. An entry
    // that is neither (a bare "empresa.test") lets no one in.
    static RemitentesPermitidos DeLista(const QString& lista);
    // The company's own domains: those of these addresses (the account's,
    // the program user's); one that is no address adds nothing.
    static RemitentesPermitidos DeDominiosPropios(const QStringList& direcciones);

    // Addresses and domains compare without regard to case. "@empresa.test"
    // is that domain only: a subdomain may be run by someone else.
    bool Permite(const QString& remitente) const;

private:
    bool todos_ = false;
    QSet<QString> direcciones_;
    QSet<QString> dominios_;
};

}  // namespace reception
