#pragma once
// What this workstation remembers of one account's files during an import:
// the identifier each file holds (estado.db), so that a message met before
// is known by its file's name without opening it. Read with one query when
// the import starts, then read-only, so the reading-ahead thread may ask it
// too; what the import learns is written as it goes and when it ends.
#include "estado/Identidades.h"
#include "platform/mail/Elemento.h"
#include "reception/EntradasConocidas.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace reception {

class EntradasRecordadas {
public:
    void Leer(const QString& cuenta);

    // Gives the item the identifier remembered for its file, if any. Any thread.
    void Identificar(const platform::mail::Elemento& elemento) const;
    // The identifier of a file's name under which the database holds the
    // message (stored by an earlier version), when it was met so; else empty.
    QString Anterior(const QString& entrada) const;

    // Main thread, once the message is done with: what was read of it, and
    // whether the database holds it under its file's name.
    void Anotar(const platform::mail::Elemento& elemento, const EntradasConocidas& conocidas);
    // Writes what was learnt. After an import that went through the whole
    // inbox (completa), files it did not need are forgotten: gone, or out
    // of the period.
    void Guardar(bool completa);

    qsizetype Cuantas() const { return qsizetype(porArchivo_.size()); }

private:
    // Tens of thousands are held: the file's identifier as its ASCII bytes,
    // the message's as the 32 bytes of its digest.
    using Huella = platform::mail::HuellaMensaje;
    struct Recordada {
        QByteArray archivo;
        Huella huella;
        bool anterior;
    };
    qsizetype Buscar(const QString& archivo) const;

    QString cuenta_;
    std::vector<Recordada> porArchivo_;            // sorted by file
    std::vector<qsizetype> anteriores_;            // those marked anterior, sorted by digest
    std::unique_ptr<std::atomic<bool>[]> usadas_;  // by position in porArchivo_
    QList<estado::Identidad> nuevas_;              // not written yet
};

// True when the database holds the message: under its own identifier, or
// under the name of its file or of an earlier copy's, as earlier versions
// stored it. Reads the header block only for a file not remembered.
bool Conocido(const platform::mail::Elemento& elemento, const EntradasConocidas& conocidas,
              const EntradasRecordadas& recordadas);

}  // namespace reception
