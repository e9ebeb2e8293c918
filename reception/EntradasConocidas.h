#pragma once
// The entry identifiers already stored for one account, read with one query
// when an import starts: a message met again costs one lookup in memory, not
// a query. Read-only once built, so the reading-ahead thread may ask it too.
#include "platform/mail/IdentidadMensaje.h"

#include <QString>

#include <vector>

namespace reception {

class EntradasConocidas {
public:
    // Reads the UIDL of every row of the account (CuentaEmail). A query that
    // fails raises: an empty set would send every stored message back to
    // the database, one failure each.
    void Leer(const QString& cuenta);

    // True when the account has a row with that identifier. False says
    // nothing: the row may belong to another account or be newer than the set.
    bool Contiene(const QString& entrada) const;

    qsizetype Cuantas() const { return qsizetype(huellas_.size() + otras_.size()); }

private:
    // Tens of thousands are held and looked up once per message of the
    // inbox: a message's identifier as the 32 bytes of its digest, compared
    // as bytes; any other identifier (a file's name, stored by earlier
    // versions) as it is. Both sorted.
    std::vector<platform::mail::HuellaMensaje> huellas_;
    std::vector<QString> otras_;
};

}  // namespace reception
