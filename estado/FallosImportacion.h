#pragma once
// How many times the import of each message failed, per account and entry.
// After too many the message is set aside until the operator releases it.
#include <QHash>
#include <QSet>
#include <QString>

namespace estado {

// Failed imports after which a message is set aside until released.
constexpr int IntentosAntesDeApartar = 3;
// A message set aside is tried again on its own this long after its last
// failure, besides at once when the operator releases it.
constexpr int HorasApartado = 24;

// Counts one more failed import of the entry, at this time; returns the
// count so far. Returns 0 when the state cannot be written (the message is
// then retried).
int AnotarFallo(const QString& cuenta, const QString& entrada);

// The failed imports counted for each entry of the account, read at once
// when an import starts (empty when none or unreadable).
QHash<QString, int> FallosDeLaCuenta(const QString& cuenta);

// The account's entries set aside now: IntentosAntesDeApartar failures or
// more, the last one less than HorasApartado ago (empty when unreadable).
QSet<QString> ApartadosDeLaCuenta(const QString& cuenta);

// Forgets the failures of an entry that has been stored at last. Never raises.
void OlvidarFallos(const QString& cuenta, const QString& entrada);

// Releases every set-aside message of the account, and forgets its other
// counts; returns how many entries were forgotten.
// Raises ErrorSistema (path access error) when the state cannot be opened.
int LiberarApartados(const QString& cuenta);

}  // namespace estado
