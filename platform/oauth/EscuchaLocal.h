#pragma once
// The address the browser comes back to after the user approves:
// http://127.0.0.1:<free port>/, listening on the loopback interface only.
// Any local user can connect to it, so a request counts only when it
// carries the state this authorisation sent; others are answered and ignored.
#include "platform/oauth/Resultado.h"

#include <QString>
#include <QUrlQuery>

#include <chrono>

namespace platform::oauth {

class EscuchaLocal {
public:
    EscuchaLocal() = default;
    ~EscuchaLocal();
    EscuchaLocal(const EscuchaLocal&) = delete;
    EscuchaLocal& operator=(const EscuchaLocal&) = delete;

    Resultado Abrir();
    int Puerto() const { return puerto_; }
    QString Direccion() const;  // the redirect address: http://127.0.0.1:PUERTO/

    // Waits up to espera for the request to "/" whose state is estado, and
    // gives its query (code, or error). The browser gets a short page in Spanish.
    Resultado Esperar(const QString& estado, std::chrono::seconds espera, QUrlQuery& respuesta);

private:
    int zocalo_ = -1;
    int puerto_ = 0;
};

}  // namespace platform::oauth
