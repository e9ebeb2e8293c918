#pragma once
// How many times the import of each message failed, per account and entry.
// After too many the message is set aside until the operator releases it.
#include <QHash>
#include <QString>

namespace estado {

// Failed imports after which a message is set aside until released.
constexpr int IntentosAntesDeApartar = 3;

// Counts one more failed import of the entry; returns the count so far.
// Returns 0 when the state cannot be written (the message is then retried).
int AnotarFallo(const QString& cuenta, const QString& entrada);

// The failed imports counted for each entry of the account, read at once
// when an import starts (empty when none or unreadable); at
// IntentosAntesDeApartar or more the message is set aside.
QHash<QString, int> FallosDeLaCuenta(const QString& cuenta);

// Forgets the failures of an entry that has been stored at last. Never raises.
void OlvidarFallos(const QString& cuenta, const QString& entrada);

// Releases every set-aside message of the account, and forgets its other
// counts; returns how many entries were forgotten.
// Raises ErrorSistema (path access error) when the state cannot be opened.
int LiberarApartados(const QString& cuenta);

}  // namespace estado
