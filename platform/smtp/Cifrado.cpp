/*
 * Decides whether an address or host name is loopback and keeps the TLS rules as one instance for
 * the whole process, which tests may replace. Numeric text is parsed with inet_pton, first as IPv4
 * and then as IPv6. A name goes through getaddrinfo and counts as loopback only when every address
 * it resolves to is loopback. An IPv4 address mapped into IPv6 is unwrapped and judged as IPv4.
 */
#include "platform/smtp/Cifrado.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform::smtp {

namespace {

// A function-local static, built on first use, so the rules exist before anyone reads them;
// EstablecerReglasTls assigns into this same object, so a reference taken from ReglasTlsVigentes
// sees the new values.
ReglasTls& Vigentes() {
    static ReglasTls reglas;
    return reglas;
}

bool EsLocalV4(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

bool EsLocalV6(const in6_addr& a) {
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&a)) return false;
    in_addr v4;
    std::memcpy(&v4, a.s6_addr + 12, sizeof v4);
    return EsLocalV4(v4);
}

}  // namespace

bool EsDireccionLocal(const QString& direccion) {
    const QByteArray texto = direccion.toLatin1();
    // Text with a character outside Latin-1 changes on the round trip, so it is refused rather
    // than parsed as some other address.
    if (texto.isEmpty() || direccion != QString::fromLatin1(texto)) return false;
    in_addr v4;
    if (inet_pton(AF_INET, texto.constData(), &v4) == 1) return EsLocalV4(v4);
    in6_addr v6;
    if (inet_pton(AF_INET6, texto.constData(), &v6) == 1) return EsLocalV6(v6);
    return false;
}

bool EsServidorLocal(const QString& servidor) {
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (getaddrinfo(servidor.trimmed().toUtf8().constData(), nullptr, &pista, &lista) != 0)
        return false;
    // An empty list counts as not local. The loop stops at the first address that is not loopback,
    // and a family other than IPv4 or IPv6 counts as remote.
    bool local = lista != nullptr;
    for (const addrinfo* a = lista; a && local; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            local = EsLocalV4(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
        else if (a->ai_family == AF_INET6)
            local = EsLocalV6(reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        else
            local = false;
    }
    freeaddrinfo(lista);
    return local;
}

const ReglasTls& ReglasTlsVigentes() { return Vigentes(); }

void EstablecerReglasTls(const ReglasTls& reglas) { Vigentes() = reglas; }

}  // namespace platform::smtp
