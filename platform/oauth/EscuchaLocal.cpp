#include "platform/oauth/EscuchaLocal.h"

#include "platform/runtime/FalloSistema.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::oauth {

namespace {

using Reloj = std::chrono::steady_clock;

// A browser's request line and headers fit easily; a connection that sends
// more, or keeps the listener waiting, is dropped.
constexpr qsizetype TamanoPeticion = 16 * 1024;
constexpr std::chrono::milliseconds EsperaPeticion{5000};

// Gives the milliseconds left until limite, clamped at 0. poll then returns at once when time is
// up, since a negative timeout would make it wait forever.
int Restante(Reloj::time_point limite) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// The request's head, up to the blank line; empty when it did not come in time.
QByteArray LeerPeticion(int fd) {
    QByteArray datos;
    const auto limite = Reloj::now() + EsperaPeticion;
    char bufer[2048];
    // Stops at the blank line or once 16 KiB have gathered. Each recv adds up to 2048 bytes, so
    // the head can pass the limit by one read and then comes back without its end.
    while (!datos.contains("\r\n\r\n") && datos.size() < TamanoPeticion) {
        pollfd p{fd, POLLIN, 0};
        // A timeout or a poll error, EINTR included, gives an empty head. Esperar then finds no
        // target in it and answers 404.
        if (::poll(&p, 1, Restante(limite)) <= 0) return {};
        const ssize_t n = ::recv(fd, bufer, sizeof bufer, 0);
        // 0 means the peer closed the connection; a negative value is an error.
        if (n <= 0) return {};
        datos.append(bufer, n);
    }
    return datos;
}

void Contestar(int fd, int estado, const QString& texto) {
    const QByteArray cuerpo = QStringLiteral("<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                                             "<title>recepcion-email</title></head><body><p>%1</p></body></html>")
                                  .arg(texto)
                                  .toUtf8();
    // Only 200, 404 and 400 are passed in; any other code would get the phrase Bad Request.
    const char* frase = estado == 200 ? "OK" : estado == 404 ? "Not Found" : "Bad Request";
    const QByteArray respuesta = QByteArray("HTTP/1.1 ") + QByteArray::number(estado) + ' ' + frase +
                                 "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 QByteArray::number(cuerpo.size()) +
                                 "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + cuerpo;
    ::send(fd, respuesta.constData(), static_cast<size_t>(respuesta.size()), MSG_NOSIGNAL);
}

}  // namespace

EscuchaLocal::~EscuchaLocal() {
    if (zocalo_ >= 0) ::close(zocalo_);
}

Resultado EscuchaLocal::Abrir() {
    // sin_port stays 0 from the zeroing, so bind lets the kernel choose a free port, and
    // getsockname reads it back. Whichever of the four calls fails first supplies errno for the
    // message.
    zocalo_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    if (zocalo_ < 0 || ::bind(zocalo_, reinterpret_cast<sockaddr*>(&direccion), largo) != 0 ||
        ::listen(zocalo_, 8) != 0 || ::getsockname(zocalo_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0)
        return {Fallo::Local, QStringLiteral("no se pudo escuchar en 127.0.0.1 (%1)")
                                  .arg(runtime::DescripcionFalloSistema(errno))};
    // sin_port is in network order.
    puerto_ = ntohs(direccion.sin_port);
    return Resultado::Bien();
}

QString EscuchaLocal::Direccion() const { return QStringLiteral("http://127.0.0.1:%1/").arg(puerto_); }

Resultado EscuchaLocal::Esperar(const QString& estado, std::chrono::seconds espera, QUrlQuery& respuesta) {
    const auto limite = Reloj::now() + espera;
    for (;;) {
        pollfd p{zocalo_, POLLIN, 0};
        const int listo = ::poll(&p, 1, Restante(limite));
        // After an interruption the loop polls again, with the time left recomputed from limite.
        if (listo < 0 && errno == EINTR) continue;
        // 0 is the deadline, and other poll errors end here too. The minutes shown are whole
        // seconds divided by 60, so 600 gives 10 and anything under 60 gives 0.
        if (listo <= 0)
            return {Fallo::SinAutorizacion,
                    QStringLiteral("no llegó la respuesta del navegador en %1 minutos").arg(espera.count() / 60)};
        const int cliente = ::accept4(zocalo_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the wait continues.
        if (cliente < 0) continue;
        const QByteArray peticion = LeerPeticion(cliente);
        // "GET /?code=…&state=… HTTP/1.1"
        const QList<QByteArray> linea = peticion.left(peticion.indexOf("\r\n")).split(' ');
        const QByteArray destino = linea.size() == 3 && linea[0] == "GET" ? linea[1] : QByteArray();
        const qsizetype interrogacion = destino.indexOf('?');
        // With no '?', left(-1) returns the whole target, so "/" alone gives ruta "/" and an empty
        // query.
        const QByteArray ruta = destino.left(interrogacion);
        const QUrlQuery consulta(QString::fromUtf8(interrogacion < 0 ? QByteArray() : destino.mid(interrogacion + 1)));
        if (ruta != "/") {
            Contestar(cliente, 404, QStringLiteral("No existe."));
        } else if (consulta.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != estado || estado.isEmpty()) {
            Contestar(cliente, 400, QStringLiteral("Esta respuesta no corresponde a la autorización en curso."));
        } else {
            // A request with the matching state ends the wait even without a code, such as an
            // error answer; the caller then reads error from the query.
            const bool aprobada = consulta.hasQueryItem(QStringLiteral("code"));
            Contestar(cliente, 200,
                      aprobada ? QStringLiteral("Autorización recibida. Ya puede cerrar esta página.")
                               : QStringLiteral("No se concedió la autorización. Ya puede cerrar esta página."));
            ::close(cliente);
            respuesta = consulta;
            return Resultado::Bien();
        }
        ::close(cliente);
    }
}

}  // namespace platform::oauth
