#include "platform/smtp/TransporteCurl.h"

#include "platform/runtime/ErrorSistema.h"
#include "platform/smtp/Direcciones.h"
#include "platform/smtp/SeguimientoSmtp.h"

#include <QUrl>

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <exception>
#include <thread>

namespace platform::smtp {

namespace {

using runtime::ErrCdo::SinConexion;
using Parada = SeguimientoSmtp::Parada;

// What the two threads tell each other while the transfer runs: that it
// ended, and the question before the message text, which the caller's
// thread answers because the state it writes belongs to that thread.
struct Turno {
    std::mutex cerrojo;
    std::condition_variable aviso;
    bool terminado = false;
    bool pregunta = false;
    std::optional<bool> respuesta;

    // On the transfer's thread: waits for the caller's answer.
    bool Preguntar() {
        std::unique_lock<std::mutex> g(cerrojo);
        pregunta = true;
        aviso.notify_all();
        aviso.wait(g, [this] { return respuesta.has_value(); });
        return *respuesta;
    }
};

// What the transfer's thread reads and writes; the caller's thread only
// looks at it once that thread has ended.
struct Transferencia {
    const Envio& envio;
    SeguimientoSmtp seguimiento;
    CURL* curl = nullptr;
    Turno& turno;
    qsizetype enviados = 0;
    bool primerBloque = true;
    // The password may go unencrypted because the server is this machine:
    // every socket opened must then reach a loopback address.
    bool soloLocal = false;
    bool remotoNegado = false;  // a socket to another address was refused
};

// Opens libcurl's sockets. When the password may go unencrypted, it is
// the address actually connected to that must be loopback, whatever the
// name resolved to a moment before.
curl_socket_t AbrirZocalo(void* usuario, curlsocktype proposito, curl_sockaddr* direccion) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (proposito == CURLSOCKTYPE_IPCXN && t->soloLocal) {
        char numerica[NI_MAXHOST] = {};
        const bool local = getnameinfo(&direccion->addr, direccion->addrlen, numerica,
                                       sizeof numerica, nullptr, 0, NI_NUMERICHOST) == 0 &&
                           EsDireccionLocal(QString::fromLatin1(numerica));
        if (!local) {
            t->remotoNegado = true;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(direccion->family, direccion->socktype | SOCK_CLOEXEC, direccion->protocol);
}

// Sets how the connection is encrypted before AUTH; on the transfer's
// thread, since deciding may take a name look-up.
void ElegirCifrado(Transferencia& t) {
    const Envio& envio = t.envio;
    if (envio.puerto == envio.reglas.puertoImplicito) return;  // smtps: TLS from the first byte
    long uso = CURLUSESSL_ALL;
    if (!envio.ssl) {
        const bool claroPermitido =
            !envio.autenticar || (!envio.reglas.localComoRemoto && EsServidorLocal(envio.servidor));
        if (claroPermitido) uso = CURLUSESSL_TRY;
        t.soloLocal = envio.autenticar && claroPermitido;
    }
    curl_easy_setopt(t.curl, CURLOPT_USE_SSL, uso);
    if (!t.soloLocal) return;
    // A proxy would carry the password off this machine.
    curl_easy_setopt(t.curl, CURLOPT_PROXY, "");
    curl_easy_setopt(t.curl, CURLOPT_OPENSOCKETFUNCTION, AbrirZocalo);
    curl_easy_setopt(t.curl, CURLOPT_OPENSOCKETDATA, &t);
}

// The server offers no TLS where the send needs it: nothing secret went out.
ResultadoEnvio SinCifradoOfrecido(const Envio& envio) {
    ResultadoEnvio r;
    r.desenlace = Desenlace::Permanente;
    r.fase = Fase::Saludo;
    r.faltaCifrado = FaltaCifrado::NoOfrecido;
    const QString descripcion =
        !envio.autenticar ? QStringLiteral("El servidor SMTP no ofrece una conexión cifrada (STARTTLS) y la "
                                           "cuenta la exige; no se envió nada")
        : envio.token.isEmpty()
            ? QStringLiteral("El servidor SMTP no ofrece una conexión cifrada (STARTTLS) y la "
                             "contraseña no se envía sin cifrar a otro equipo; no se envió nada")
            : QStringLiteral("El servidor SMTP no ofrece una conexión cifrada (STARTTLS) y el "
                             "token de acceso no se envía sin cifrar a otro equipo; no se envió nada");
    r.error = {CURLE_USE_SSL_FAILED, descripcion, QString()};
    return r;
}

size_t Leer(char* destino, size_t tamano, size_t cuantos, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (t->primerBloque) {
        t->primerBloque = false;
        if (t->envio.antesDeDatos && !t->turno.Preguntar()) {
            t->seguimiento.EstadoNoAnotado();
            return CURL_READFUNC_ABORT;
        }
        t->seguimiento.DatosEmpezados();
    }
    const QByteArray& datos = t->envio.datos;
    const size_t n = std::min(static_cast<size_t>(datos.size() - t->enviados), tamano * cuantos);
    std::memcpy(destino, datos.constData() + t->enviados, n);
    t->enviados += static_cast<qsizetype>(n);
    t->seguimiento.BloqueDatos(n == 0);
    return n;
}

// Follows the dialogue. What we send (credentials) is looked at for its
// command word only and never kept.
int Depurar(CURL*, curl_infotype tipo, char* datos, size_t tamano, void* usuario) {
    auto& s = static_cast<Transferencia*>(usuario)->seguimiento;
    const QByteArray linea(datos, static_cast<qsizetype>(tamano));
    if (tipo == CURLINFO_HEADER_IN)
        s.Recibido(linea);
    else if (tipo == CURLINFO_HEADER_OUT)
        s.Enviado(linea);
    return 0;
}

// Called by libcurl at least once a second in every step, also while it
// waits for the final answer and for the goodbye.
int Progreso(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (!t->seguimiento.EstaConectado()) {
        curl_off_t conectado = 0;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONNECT_TIME_T, &conectado) == CURLE_OK &&
            conectado > 0)
            t->seguimiento.Conectado();
    }
    return t->seguimiento.Detener() ? 1 : 0;
}

struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

QString NombreFase(Fase fase) {
    switch (fase) {
    case Fase::Conexion: return QStringLiteral("al conectar");
    case Fase::Saludo: return QStringLiteral("al saludo");
    case Fase::Autenticacion: return QStringLiteral("al inicio de sesión");
    case Fase::Remitente: return QStringLiteral("al remitente");
    case Fase::Destinatario: return QStringLiteral("al destinatario");
    case Fase::InicioDatos: return QStringLiteral("a DATA");
    case Fase::Datos: return QStringLiteral("al texto del mensaje");
    case Fase::FinDatos: return QStringLiteral("al final del mensaje");
    case Fase::Cierre: return QStringLiteral("a QUIT");
    }
    return {};
}

ResultadoEnvio Fallo(Desenlace desenlace, long numero, const QString& descripcion) {
    ResultadoEnvio r;
    r.desenlace = desenlace;
    r.error = {numero, descripcion, QString()};
    return r;
}

// The outcome, from libcurl's code and what the dialogue showed.
ResultadoEnvio Clasificar(CURLcode codigo, const Transferencia& t, const char* bufer) {
    const SeguimientoSmtp& s = t.seguimiento;
    const QString curl = QString::fromUtf8(*bufer ? bufer : curl_easy_strerror(codigo));
    const bool datos = s.HayDatosEmpezados();
    const bool conToken = t.envio.autenticar && !t.envio.token.isEmpty();
    const Desenlace sinRespuesta = DesenlacePorRespuesta(0, s.FaseActual(), datos);
    ResultadoEnvio r;
    if (codigo == CURLE_OK) {
        r.desenlace = Desenlace::Entregado;
    } else if (s.Motivo() == Parada::Cancelada) {
        r = Fallo(datos ? Desenlace::Desconocido : Desenlace::Cancelado, SinConexion,
                  QStringLiteral("Envío cancelado por el operador"));
    } else if (s.Motivo() == Parada::EstadoNoAnotado) {
        r = Fallo(
            Desenlace::Temporal, runtime::Err::ErrorAccesoRuta,
            QStringLiteral("No se pudo anotar el envío en el estado del programa; no se envió"));
    } else if (s.CodigoRechazo() >= 400) {
        r.codigo = s.CodigoRechazo();
        r.respuesta = s.Rechazo();
        r.fase = s.FaseRechazo();
        r.datosEmpezados = datos;
        r.desenlace = DesenlacePorRespuesta(r.codigo, r.fase, datos);
        if (PideCifrado(r.codigo, r.respuesta)) r.faltaCifrado = FaltaCifrado::Exigido;
        r.conToken = conToken;
        r.error = ErrorDeRechazo(r);
        return r;
    } else if (codigo == CURLE_USE_SSL_FAILED ||
               (codigo == CURLE_COULDNT_CONNECT && t.remotoNegado)) {
        return SinCifradoOfrecido(t.envio);
    } else if (s.Motivo() == Parada::SinConexion || codigo == CURLE_COULDNT_CONNECT ||
               codigo == CURLE_COULDNT_RESOLVE_HOST || codigo == CURLE_COULDNT_RESOLVE_PROXY) {
        r = Fallo(Desenlace::Temporal, SinConexion,
                  QStringLiteral("No se pudo conectar con el servidor SMTP (%1)").arg(curl));
    } else if (s.Motivo() == Parada::SinRespuesta || codigo == CURLE_OPERATION_TIMEDOUT) {
        r = Fallo(sinRespuesta, SinConexion,
                  QStringLiteral("El servidor SMTP no respondió a tiempo %1")
                      .arg(NombreFase(s.FaseActual())));
    } else if (codigo == CURLE_LOGIN_DENIED) {
        // Without AUTH sent, no mechanism offered would do. With it, libcurl
        // gave up on its own: after a token the server answered with an
        // error challenge (334), which it does not answer.
        const bool sinMecanismo = s.FaseActual() != Fase::Autenticacion;
        QString descripcion = curl;
        if (conToken && sinMecanismo)
            descripcion = QStringLiteral("El servidor SMTP no ofrece el inicio de sesión con OAuth2 "
                                         "(AUTH XOAUTH2); no se envió nada");
        else if (conToken)
            descripcion = QStringLiteral("El servidor de correo no aceptó el usuario y el token OAuth2");
        r = Fallo(Desenlace::Permanente, runtime::ErrCdo::EnvioRechazado, descripcion);
        r.fase = Fase::Autenticacion;
        r.sinMecanismo = sinMecanismo;
        return r;
    } else if (codigo == CURLE_RECV_ERROR || codigo == CURLE_SEND_ERROR ||
               codigo == CURLE_GOT_NOTHING || codigo == CURLE_WEIRD_SERVER_REPLY ||
               codigo == CURLE_PARTIAL_FILE) {
        r = Fallo(sinRespuesta, SinConexion,
                  QStringLiteral("Se cortó la conexión con el servidor SMTP %1 (%2)")
                      .arg(NombreFase(s.FaseActual()), curl));
    } else {
        // TLS and everything else: the same again would fail the same way.
        r = Fallo(Desenlace::Permanente, codigo, curl);
    }
    r.fase = s.FaseActual();
    r.datosEmpezados = datos;
    return r;
}

QByteArray Url(const Envio& envio) {
    QUrl url;
    url.setScheme(envio.puerto == envio.reglas.puertoImplicito ? QStringLiteral("smtps")
                                                               : QStringLiteral("smtp"));
    url.setHost(envio.servidor.trimmed(), QUrl::StrictMode);
    url.setPort(envio.puerto);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url.toEncoded();
}

long Segundos(Milisegundos m) { return static_cast<long>(m.count() / 1000 + 1); }

}  // namespace

ResultadoEnvio EnviarPorCurl(const Envio& envio) {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const QByteArray url = Url(envio);
    if (url.isEmpty())
        return Fallo(Desenlace::Permanente, SinConexion,
                     QStringLiteral("El nombre del servidor SMTP no es válido: %1")
                         .arg(Visible(envio.servidor)));
    const QByteArray remitente = '<' + envio.remitente.toUtf8() + '>';
    const QByteArray usuario = envio.usuario.toUtf8();
    const QByteArray clave = envio.clave.toUtf8();
    const QByteArray token = envio.token.toUtf8();
    const QByteArray ca = qgetenv(VariableCa);

    std::unique_ptr<CURL, LiberarCurl> curl(curl_easy_init());
    if (!curl)
        return Fallo(Desenlace::Permanente, CURLE_OUT_OF_MEMORY,
                     QStringLiteral("No se pudo iniciar el envío SMTP"));
    std::unique_ptr<curl_slist, LiberarLista> destinatarios(
        curl_slist_append(nullptr, ('<' + envio.destinatario.toUtf8() + '>').constData()));

    std::atomic<bool> cancelar{false};
    CURL* c = curl.get();
    Turno turno;
    Transferencia t{envio, SeguimientoSmtp(envio.plazos, cancelar), c, turno};
    char bufer[CURL_ERROR_SIZE] = {};
    // Our own clock stops the transfer; libcurl's limits only back it up.
    const Milisegundos respaldo = envio.plazos.total + Milisegundos(10'000);
    const Milisegundos mayor =
        std::max({envio.plazos.saludo, envio.plazos.remitente, envio.plazos.destinatario,
                  envio.plazos.inicioDatos, envio.plazos.bloqueDatos, envio.plazos.finDatos});

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, bufer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(respaldo.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(respaldo.count()));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, Segundos(mayor + Milisegundos(10'000)));
    // One connection per send, closed at its end: nothing waits in a cache.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (envio.autenticar) {
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        if (token.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PASSWORD, clave.constData());
        } else {
            curl_easy_setopt(c, CURLOPT_XOAUTH2_BEARER, token.constData());
            // XOAUTH2 only: the one mechanism every provider that takes a
            // token offers. Left to choose, libcurl takes OAUTHBEARER where
            // offered, and on a server with neither it would log in with
            // PLAIN and an empty password.
            curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
        }
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, remitente.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinatarios.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, Leer);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Depurar);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progreso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    CURLcode codigo = CURLE_OK;
    std::thread hilo([&] {
        ElegirCifrado(t);
        codigo = curl_easy_perform(c);
        const std::lock_guard<std::mutex> g(turno.cerrojo);
        turno.terminado = true;
        turno.aviso.notify_all();
    });
    // The caller's thread keeps its message loop going meanwhile, and
    // answers the question before the message text when it comes. What
    // escapes the loop's work stops the send and is raised once the
    // transfer's thread has ended: a running thread must never be left behind.
    std::exception_ptr escapado;
    for (;;) {
        bool preguntado = false;
        {
            std::unique_lock<std::mutex> g(turno.cerrojo);
            if (turno.aviso.wait_for(g, std::chrono::milliseconds(20), [&] {
                    return turno.terminado || (turno.pregunta && !turno.respuesta);
                })) {
                if (turno.terminado) break;
                preguntado = true;
            }
        }
        if (preguntado) {
            bool seguir = false;
            // An exception must not leave the transfer waiting: it stops the send.
            try {
                seguir = !escapado && envio.antesDeDatos();
            } catch (...) {
                seguir = false;
            }
            const std::lock_guard<std::mutex> g(turno.cerrojo);
            turno.respuesta = seguir;
            turno.aviso.notify_all();
            continue;
        }
        if (!envio.atender || cancelar.load()) continue;
        try {
            if (!envio.atender()) cancelar = true;
        } catch (...) {
            escapado = std::current_exception();
            cancelar = true;
        }
    }
    hilo.join();
    if (escapado) std::rethrow_exception(escapado);
    ResultadoEnvio r = Clasificar(codigo, t, bufer);
    r.conToken = envio.autenticar && !envio.token.isEmpty();
    return r;
}

}  // namespace platform::smtp
