#pragma once
// The OAuth2 authorisation server for the tests (tests/data/servidor_oauth.py)
// on 127.0.0.1 and a free port, with the requests it got read back.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace pruebas {

class ServidorOAuth {
public:
    struct Opciones {
        QString cliente = QStringLiteral("cliente-prueba");  // the client id it accepts
        QString secreto{};    // when set, required at the token address
        int vida = 3600;      // seconds an access token lasts
        QString tokenFijo{};  // every access token has this value
        int pendientes = 1;   // device polls answered authorization_pending
    };

    explicit ServidorOAuth(const Opciones& opciones);
    ServidorOAuth() : ServidorOAuth(Opciones{}) {}
    ~ServidorOAuth();
    ServidorOAuth(const ServidorOAuth&) = delete;
    ServidorOAuth& operator=(const ServidorOAuth&) = delete;

    bool Listo() const { return puerto_ > 0; }
    QString Fallo() const { return fallo_; }
    int Puerto() const { return puerto_; }
    // http://127.0.0.1:PUERTO/ruta: "dispositivo", "autorizar", "token".
    QString Direccion(const QString& ruta) const;

    // Every request so far, in order (see servidor_oauth.py for the fields).
    QList<QJsonObject> Peticiones() const;
    // Those to /token with this grant_type ("refresh_token", ...).
    QList<QJsonObject> PeticionesToken(const QString& tipo) const;
    // How it answers from its next request on (see servidor_oauth.py).
    void Comportamiento(const QJsonObject& comportamiento);

private:
    QTemporaryDir carpeta_;
    pid_t proceso_ = -1;
    int entrada_ = -1;  // its standard input: closing it stops the server
    int puerto_ = 0;
    QString fallo_;
};

}  // namespace pruebas
