#pragma once
// The files of an inbox that are not imported for what they are (not mail,
// or too big), remembered so that each is logged once, not at every import.
#include <QString>

namespace estado {

// Remembers a file of the inbox that is not mail; true the first time it is
// met (and whenever the state cannot be written), so it is logged once.
bool PrimeraVezNoEsCorreo(const QString& cuenta, const QString& entrada);

// The same for a message larger than the import reads.
bool PrimeraVezDemasiadoGrande(const QString& cuenta, const QString& entrada);

}  // namespace estado
