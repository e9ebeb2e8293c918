/*
 * Answers MailItem properties for one Maildir message through a shared EstadoElemento. Identifier,
 * time and size come from the state without parsing; header properties come from its parsed header
 * block; body and attachment properties come from its full content. The address helpers flatten
 * GMime address lists, groups included, into name and address pairs. ConversationID takes a thread
 * key from Thread-Index, References, In-Reply-To, Message-ID or the state's unico bytes, in that
 * order, and hashes it. Body texts are worked out once and cached in the shared content.
 */
#include "platform/mail/Elemento.h"

#include "platform/mail/EstadoElemento.h"
#include "platform/mail/HtmlTexto.h"
#include "platform/mail/NombreSeguro.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

namespace platform::mail {

namespace {

struct Buzon {
    QString nombre;
    QString direccion;
};

// Mailboxes of an address list, groups opened up, in order.
QList<Buzon> Buzones(InternetAddressList* lista) {
    // Walks the list depth first with an explicit stack of (list, next index) pairs. A group
    // pushes its members, so they appear where the group stood: "a, Team: b, c;, d" gives a, b, c,
    // d.
    QList<Buzon> buzones;
    if (!lista) return buzones;
    std::vector<std::pair<InternetAddressList*, int>> pila{{lista, 0}};
    while (!pila.empty()) {
        auto& [actual, i] = pila.back();
        if (i >= internet_address_list_length(actual)) {
            pila.pop_back();
            continue;
        }
        // The index advances before any push, because emplace_back may reallocate the stack and
        // invalidate the reference i.
        InternetAddress* direccion = internet_address_list_get_address(actual, i++);
        if (INTERNET_ADDRESS_IS_GROUP(direccion)) {
            pila.emplace_back(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(direccion)), 0);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(direccion)) {
            buzones.append({detail::TextoVisible(internet_address_get_name(direccion)).trimmed(),
                            detail::TextoVisible(internet_address_mailbox_get_addr(
                                                     INTERNET_ADDRESS_MAILBOX(direccion)))
                                .trimmed()});
        }
    }
    return buzones;
}

Buzon Remitente(GMimeMessage* mensaje) {
    QList<Buzon> buzones = Buzones(g_mime_message_get_from(mensaje));
    // An empty From falls back to Sender.
    if (buzones.isEmpty()) buzones = Buzones(g_mime_message_get_sender(mensaje));
    // With neither, the result is an empty Buzon, so SenderName and SenderEmailAddress both return
    // "".
    return buzones.isEmpty() ? Buzon{} : buzones.first();
}

// Display names joined as Outlook shows a recipient line; the address
// stands in for a recipient without a name.
QString Destinatarios(GMimeMessage* mensaje, GMimeAddressType tipo) {
    QStringList nombres;
    for (const Buzon& b : Buzones(g_mime_message_get_addresses(mensaje, tipo)))
        nombres << (b.nombre.isEmpty() ? b.direccion : b.nombre);
    // Drops recipients that have neither a name nor an address.
    nombres.removeAll(QString());
    return nombres.join(QStringLiteral("; "));
}

// The first message id of a References-style header. A null header, a failed parse or an empty
// list give "".
QString PrimeraReferencia(const char* valor) {
    if (!valor) return {};
    GMimeReferences* refs = g_mime_references_parse(detail::OpcionesAnalisis(), valor);
    if (!refs) return {};
    QString id;
    if (g_mime_references_length(refs) > 0)
        id = QString::fromUtf8(g_mime_references_get_message_id(refs, 0));
    g_mime_references_free(refs);
    return id;
}

// Spaces and angle brackets are removed and the rest lowercased before hashing, so "<Abc@X>" and
// "abc@x" both give the same 32 uppercase hex digits.
QString Huella(const QString& id) {
    QString normal;
    for (QChar c : id)
        if (!c.isSpace() && c != u'<' && c != u'>') normal += c;
    return QString::fromLatin1(
        QCryptographicHash::hash(normal.toLower().toUtf8(), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
}

}  // namespace

Elemento::Elemento(std::shared_ptr<detail::EstadoElemento> estado) : estado_(std::move(estado)) {}

QString Elemento::EntryID() const { return estado_->Entrada(); }

QString Elemento::EntradaArchivo() const { return estado_->EntradaArchivo(); }

void Elemento::RecordarEntryID(const QString& entrada) const { estado_->RecordarEntrada(entrada); }

bool Elemento::EntryIDLeido() const { return estado_->EntradaLeida(); }

bool Elemento::EntryIDSabido() const { return estado_->EntradaSabida(); }

QDateTime Elemento::ReceivedTime() const { return estado_->Recibido(); }

std::optional<qint64> Elemento::SegundosRecibido() const {
    const detail::DatosArchivo& datos = estado_->Datos();
    if (!datos.existe) return std::nullopt;
    return datos.segundos;
}

qint64 Elemento::Tamano() const { return estado_->Datos().tamano; }

QString Elemento::Subject() const {
    // A message already imported needs only its subject: no parsed message for it.
    if (auto asunto = estado_->AsuntoSinAnalizar()) return *asunto;
    // Read from the parsed header block.
    return detail::TextoVisible(g_mime_message_get_subject(estado_->Cabeceras()));
}

QString Elemento::SenderName() const {
    const Buzon b = Remitente(estado_->Cabeceras());
    // Uses the address when the sender has no display name.
    return b.nombre.isEmpty() ? b.direccion : b.nombre;
}

QString Elemento::SenderEmailAddress() const { return Remitente(estado_->Cabeceras()).direccion; }

QString Elemento::To() const { return Destinatarios(estado_->Cabeceras(), GMIME_ADDRESS_TYPE_TO); }

QString Elemento::CC() const { return Destinatarios(estado_->Cabeceras(), GMIME_ADDRESS_TYPE_CC); }

QString Elemento::ConversationID() const {
    GMimeMessage* mensaje = estado_->Cabeceras();
    GMimeObject* objeto = GMIME_OBJECT(mensaje);
    // Outlook's Thread-Index: 6 bytes of time, then the thread's GUID.
    if (const char* indice = g_mime_object_get_header(objeto, "Thread-Index")) {
        // Strict decoding: a malformed Thread-Index is ignored and the chain falls through to
        // References.
        const auto decodificado = QByteArray::fromBase64Encoding(
            QByteArray(indice).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        // At least 22 bytes: 6 of time and 16 of GUID. Bytes 6 to 21 become 32 hex digits.
        if (decodificado && decodificado.decoded.size() >= 22)
            return QString::fromLatin1(decodificado.decoded.mid(6, 16).toHex().toUpper());
    }
    // The thread's root is the first id of References, then of In-Reply-To, then the message's own
    // Message-ID.
    QString raiz = PrimeraReferencia(g_mime_object_get_header(objeto, "References"));
    if (raiz.isEmpty()) raiz = PrimeraReferencia(g_mime_object_get_header(objeto, "In-Reply-To"));
    if (raiz.isEmpty()) raiz = QString::fromUtf8(g_mime_message_get_message_id(mensaje));
    // A message with no ids at all is keyed by its unico bytes, so it still gets a key of its own.
    if (raiz.trimmed().isEmpty()) raiz = QString::fromLatin1(estado_->unico.toHex());
    return Huella(raiz);
}

QString Elemento::Cabecera(const QString& nombre) const {
    GMimeMessage* mensaje = estado_->Cabeceras();
    const QByteArray clave = nombre.toUtf8();
    const char* valor = g_mime_object_get_header(GMIME_OBJECT(mensaje), clave.constData());
    GMimeObject* cuerpo = g_mime_message_get_mime_part(mensaje);
    // Falls back to the top MIME part, so a header held by that part rather than by the message is
    // found too.
    if (!valor && cuerpo) valor = g_mime_object_get_header(cuerpo, clave.constData());
    return detail::TextoVisible(valor);
}

QStringList Elemento::Cabeceras(const QString& nombre) const {
    GMimeHeaderList* lista = g_mime_object_get_header_list(GMIME_OBJECT(estado_->Cabeceras()));
    const QByteArray clave = nombre.toUtf8();
    QStringList valores;
    const int n = lista ? g_mime_header_list_get_count(lista) : 0;
    for (int i = 0; i < n; ++i) {
        GMimeHeader* cabecera = g_mime_header_list_get_header_at(lista, i);
        // Header names are compared without regard to case.
        if (qstricmp(g_mime_header_get_name(cabecera), clave.constData()) != 0) continue;
        // Unfolded as RFC 5322 says: the line breaks go, the blank after them stays.
        QByteArray valor(g_mime_header_get_raw_value(cabecera));
        // Example: the raw value "a\r\n b" becomes "a b".
        valor.replace("\r\n", "").replace('\n', "");
        valores << detail::TextoVisible(valor.constData()).trimmed();
    }
    return valores;
}

QString Elemento::TipoContenido() const {
    return detail::TipoMime(g_mime_message_get_mime_part(estado_->Cabeceras()));
}

int Elemento::BodyFormat() const {
    const detail::Contenido& c = estado_->ContenidoCompleto();
    // HTML is checked first, so a message with both a plain part and an HTML part answers 2.
    if (c.html) return 2;
    if (c.plano) return 1;
    return c.rico ? 3 : 0;
}

QString Elemento::Body() const {
    detail::Contenido& c = estado_->ContenidoCompleto();
    // Worked out once: the plain part's text when there is one, else the HTML body turned into
    // text, else empty.
    if (!c.textoPlano) {
        c.textoPlano = c.plano  ? detail::TextoDeParte(c.plano)
                       : c.html ? HtmlATexto(HTMLBody())
                                : QString();
    }
    return *c.textoPlano;
}

QString Elemento::HTMLBody() const {
    detail::Contenido& c = estado_->ContenidoCompleto();
    // The HTML text is also cached, so Body's use of it does not read the part twice.
    if (!c.textoHtml) c.textoHtml = detail::TextoDeParte(c.html);
    return *c.textoHtml;
}

// The attachments share the item's parsed content.
Adjuntos Elemento::Attachments() const { return Adjuntos(estado_->ContenidoCompartido()); }

QString Elemento::Ruta() const { return QFile::decodeName(estado_->ruta); }

}  // namespace platform::mail
