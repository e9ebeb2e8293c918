#pragma once
// The entry identifier of a message: the same on every workstation that
// reads one mailbox, whatever name its synchroniser gave the file, as
// Outlook's is for every client of one mailbox.
#include <QByteArray>
#include <QString>

#include <array>

namespace platform::mail {

// The header block as every copy of one message fetched from one server
// holds it: lines ended by LF (mbsync stores LF, others keep the server's
// CRLF), and without the X-TUID field, which mbsync writes into each copy
// with a value of its own. Everything else is kept byte for byte, up to the
// blank line that closes the block. Empty when no line of it is a header
// field (nothing to tell the message by).
QByteArray CabecerasComparables(const QByteArray& bloque);

// The identifier of a message of that account (its folder in the store)
// with that header block: 64 lower-case hex digits of a SHA-256 digest, safe
// as a folder name and inside SQL quotes. Two deliveries of one message
// differ in their Received: fields, so they stay two messages. Empty when
// the block tells nothing (see above).
QString IdentificadorMensaje(const QString& cuenta, const QByteArray& bloque);

// True for what IdentificadorMensaje gives, and nothing else.
bool EsIdentificadorMensaje(const QString& texto);

// The digest an identifier stands for: tens of thousands are held as these
// 32 bytes, not as 64 characters. False, and huella left as it was, for a
// text that is not an identifier; the identifier again from its digest.
using HuellaMensaje = std::array<unsigned char, 32>;
bool HuellaDeIdentificador(const QString& texto, HuellaMensaje& huella);
QString IdentificadorDeHuella(const HuellaMensaje& huella);

}  // namespace platform::mail
