#pragma once
// One item of a mail folder (Outlook's MailItem) over one Maildir file.
// Copies share the item's state: the header block is read on the first
// header property, the whole message on the first body or attachment one.
#include "platform/mail/Adjunto.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform::mail {

namespace detail {
struct EstadoElemento;
}

// The largest message file that is ever read whole. A larger one raises
// error 7 where its body or attachments are asked for; its header block,
// which is read only up to a bound, is still read.
inline constexpr qint64 TamanoMaximoLegible = (qint64(2) << 30) - 1;

class Elemento {
public:
    // The same for one message on every workstation that reads the mailbox:
    // made from the account and the message's header block, read for it
    // (only the block) unless the identifier was remembered. A file whose
    // block holds no header field gets EntradaArchivo().
    QString EntryID() const;
    // The identifier the Maildir unique name gives, without opening the file:
    // what earlier versions stored as the entry. It differs between two
    // copies of one message.
    QString EntradaArchivo() const;
    // The identifier this workstation remembers for the file: EntryID() then
    // reads nothing. Ignored once EntryID() is known, or when it is not of
    // the form EntryID() gives.
    void RecordarEntryID(const QString& entrada) const;
    // True when EntryID() was made from the file's header block by this item,
    // so that it is worth remembering.
    bool EntryIDLeido() const;
    // True once EntryID() is known (remembered or made): asking costs nothing.
    bool EntryIDSabido() const;
    // Does not open the file: the file's modification time.
    QDateTime ReceivedTime() const;
    // The same time as seconds since the epoch, without working out the
    // local time (each local time costs the C library a look at the time
    // zone file); none when the file is gone.
    std::optional<qint64> SegundosRecibido() const;
    // The file's size in bytes, from the same look at the file; 0 when it is gone.
    qint64 Tamano() const;

    // Read from the header block only; error 438 when the file is not mail.
    QString Subject() const;
    QString SenderName() const;
    QString SenderEmailAddress() const;
    QString To() const;
    QString CC() const;
    QString ConversationID() const;
    QString Cabecera(const QString& nombre) const;
    // Every value of a header of the message itself, top first, unfolded but
    // not decoded: for trace headers, whose order tells who wrote them.
    QStringList Cabeceras(const QString& nombre) const;
    QString TipoContenido() const;

    // Parse the whole message once; error 438 when the file is not mail.
    int BodyFormat() const;  // 0 none, 1 plain text, 2 HTML, 3 rich text
    QString Body() const;
    QString HTMLBody() const;
    Adjuntos Attachments() const;

    // The file behind the item, for messages to the operator.
    QString Ruta() const;

private:
    friend class Elementos;
    friend class LecturaAnticipada;
    explicit Elemento(std::shared_ptr<detail::EstadoElemento> estado);
    std::shared_ptr<detail::EstadoElemento> estado_;
};

}  // namespace platform::mail
