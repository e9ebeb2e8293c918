/*
 * Sends URL-encoded forms by HTTP POST with libcurl and gathers the reply body. Each call makes
 * sure libcurl is initialised once, then creates a fresh easy handle whose connection is not kept.
 * It turns redirects off and certificate checks on, and sets fixed timeouts. It returns either the
 * status and body or a Spanish description of the transport failure, with the body cleared. The
 * HTTP status is not judged here.
 */
#include "platform/oauth/PeticionHttp.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform::oauth {

namespace {

// A token answer is a few kilobytes; anything much larger is not one.
constexpr qsizetype TamanoMaximo = 256 * 1024;
// 15 seconds to connect and 30 seconds for the whole exchange.
constexpr long EsperaConexionMs = 15'000;
constexpr long EsperaTotalMs = 30'000;

// These deleters let unique_ptr free the handle and the header list on every return path.
struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Write callback for curl. Returning fewer bytes than it was given makes curl stop with
// CURLE_WRITE_ERROR, which Descripcion reports as a reply that is too large. For example, with 250
// KiB held, an 8 KiB chunk goes past 256 KiB and returns 0.
size_t Recibir(char* datos, size_t tamano, size_t cuantos, void* destino) {
    auto* cuerpo = static_cast<QByteArray*>(destino);
    const size_t n = tamano * cuantos;
    if (cuerpo->size() + static_cast<qsizetype>(n) > TamanoMaximo) return 0;
    cuerpo->append(datos, static_cast<qsizetype>(n));
    return n;
}

// Common failures get fixed wording naming the host. Any other failure uses curl's error buffer
// when it is filled, and otherwise curl_easy_strerror.
QString Descripcion(CURLcode codigo, const QString& anfitrion, const char* detalle) {
    switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("no se encuentra el servidor %1").arg(anfitrion);
    case CURLE_COULDNT_RESOLVE_PROXY: return QStringLiteral("no se encuentra el proxy");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("no se pudo conectar con %1").arg(anfitrion);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("%1 no respondió en %2 segundos").arg(anfitrion).arg(EsperaTotalMs / 1000);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("el certificado de %1 no es válido").arg(anfitrion);
    case CURLE_WRITE_ERROR: return QStringLiteral("la respuesta de %1 es demasiado grande").arg(anfitrion);
    default: break;
    }
    const QString texto = detalle && *detalle ? QString::fromUtf8(detalle) : QString::fromUtf8(curl_easy_strerror(codigo));
    return QStringLiteral("fallo de la conexión con %1 (%2)").arg(anfitrion, texto);
}

}  // namespace

// Each name and value is percent-encoded, and the pairs are joined with '&'. For example, {scope,
// "a b"} gives "scope=a%20b"; an empty list gives an empty body.
QByteArray CodificarFormulario(const Campos& campos) {
    QByteArray cuerpo;
    for (const auto& [nombre, valor] : campos) {
        if (!cuerpo.isEmpty()) cuerpo += '&';
        cuerpo += QUrl::toPercentEncoding(nombre) + '=' + QUrl::toPercentEncoding(valor);
    }
    return cuerpo;
}

RespuestaHttp EnviarFormulario(const QString& url, const Campos& campos) {
    static std::once_flag iniciado;
    // call_once makes the global initialisation run a single time even when several threads send
    // at once.
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    RespuestaHttp r;
    const QUrl direccion(url);
    // The host is used only in failure messages.
    const QString anfitrion = direccion.host();
    std::unique_ptr<CURL, LiberarCurl> curl(curl_easy_init());
    if (!curl) {
        r.fallo = QStringLiteral("no se pudo iniciar la conexión");
        return r;
    }
    CURL* c = curl.get();
    const QByteArray destino = direccion.toEncoded();
    const QByteArray cuerpo = CodificarFormulario(campos);
    std::unique_ptr<curl_slist, LiberarLista> cabeceras(curl_slist_append(nullptr, "Accept: application/json"));
    char detalle[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, destino.constData());
    // The address was checked: https, or http to this machine.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    // An empty proxy turns proxy use off, so a plain http request to this machine does not go
    // through a proxy set in the environment.
    if (direccion.scheme() == QLatin1String("http")) curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, EsperaConexionMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, EsperaTotalMs);
    // The connection is closed after this single request.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get());
    // COPYPOSTFIELDS sets the form content type and length.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(cuerpo.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, cuerpo.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Recibir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.cuerpo);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "recepcion-email");

    const CURLcode codigo = curl_easy_perform(c);
    if (codigo != CURLE_OK) {
        r.fallo = Descripcion(codigo, anfitrion, detalle);
        // A partial body from a failed transfer is discarded.
        r.cuerpo.clear();
        return r;
    }
    long estado = 0;
    // The status is read only after a completed transfer; a 4xx or 5xx reply still counts as
    // success here.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
    r.estado = static_cast<int>(estado);
    return r;
}

}  // namespace platform::oauth
