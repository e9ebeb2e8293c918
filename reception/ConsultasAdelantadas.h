#pragma once
// What the database says of the messages about to be imported, asked once
// for several: whether each is stored already (under either identifier, by
// any account or workstation) and the business document its conversation
// is linked to. One statement serves the message under way and the new ones
// the reading thread has ready behind it, where each message took two; on a
// server each statement is a round trip. The answers serve a short while:
// what this import stores meanwhile is added to them.
#include "platform/mail/Elemento.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

namespace reception {

class ConsultasAdelantadas {
public:
    // Shows each message ready behind the current one that may be stored.
    using Proximos = std::function<void(const std::function<void(const platform::mail::Elemento&)>&)>;

    explicit ConsultasAdelantadas(Proximos proximos = {});

    // Whether the database holds the message. Asks for it, and for the ones
    // ready behind it, unless the answer is at hand; a query that fails
    // raises, as the access layer does. Its conversation is asked for too
    // unless it goes no further (too big to import): that would parse it.
    bool Guardado(const platform::mail::Elemento& elemento, bool conConversacion = true);

    // The document and account of a row of the message's conversation
    // linked to one; empty when none is.
    struct Vinculo {
        QString comprobante;
        QString cuenta;
    };
    Vinculo DeLaConversacion(const platform::mail::Elemento& elemento);

    // A row this import stored: the message is stored from now on.
    void AnotarGuardado(const platform::mail::Elemento& elemento);

private:
    void Preguntar(const platform::mail::Elemento& elemento, bool conConversacion = true);
    bool AlDia() const;

    Proximos proximos_;
    QElapsedTimer desde_;
    // Identifiers and conversations as the database compares them: blanks
    // trimmed, case folded.
    QSet<QString> preguntadas_;         // identifiers asked
    QSet<QString> guardadas_;           // the stored ones among them
    QSet<QString> conversaciones_;      // conversations asked
    QHash<QString, Vinculo> vinculos_;  // the linked ones among them
    QSet<QString> nuestras_;            // the rows this import stored since
};

}  // namespace reception
