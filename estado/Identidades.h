#pragma once
// Which identifier each file of an inbox holds, remembered per workstation,
// so that a message already met is known again by its file's name without
// opening it. Only the names change between copies: synchronisers name the
// files of one message differently on each workstation, and again after
// their own state is lost.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace estado {

struct Identidad {
    QString archivo;  // the identifier the file's name gives
    QString entrada;  // the message's own identifier
    // The database holds the message under the file's name, stored by an
    // earlier version: kept even when the file goes, so that a new copy of
    // the message is still known by it.
    bool anterior = false;
};

// The account's identities one at a time, by file name (byte order), read
// when an import starts; what cannot be read is not given (those files are
// then read again).
void RecorrerIdentidades(const QString& cuenta, const std::function<void(const Identidad&)>& cada);

// Both in one transaction each. Never raise: what is lost is read again.
void RecordarIdentidades(const QString& cuenta, const QList<Identidad>& nuevas);
// Forgets files no longer in the inbox; those marked anterior stay.
void OlvidarIdentidades(const QString& cuenta, const QStringList& archivos);

}  // namespace estado
