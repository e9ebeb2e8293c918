#pragma once
// One SMTP transfer through libcurl: connect, TLS (below), log in when
// asked, MAIL FROM, one RCPT TO and DATA. The transfer runs on a thread of
// its own while the caller's thread keeps being served, so a slow or silent
// server never freezes the window.
#include "platform/smtp/Cifrado.h"
#include "platform/smtp/DesenlaceEnvio.h"
#include "platform/smtp/Plazos.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform::smtp {

struct Envio {
    QString servidor;    // host name or address, not empty
    int puerto = 25;
    // On the implicit port (465) TLS starts with the connection. Elsewhere
    // ssl requires STARTTLS; without it STARTTLS is used whenever the server
    // offers it, and a password goes unencrypted only to a loopback address:
    // to any other the send stops before AUTH (FaltaCifrado::NoOfrecido).
    bool ssl = false;
    bool autenticar = false;
    QString usuario;
    QString clave;
    // An OAuth2 access token: when set, the login is XOAUTH2 with usuario
    // and this token, and clave is never sent.
    QString token;
    QString remitente;     // envelope sender, already checked
    QString destinatario;  // the one recipient, already checked
    QByteArray datos;      // the composed message, CRLF line ends
    Plazos plazos = PlazosVigentes();
    ReglasTls reglas = ReglasTlsVigentes();
    // Called on the caller's thread about every 20 ms while the transfer
    // runs; false stops it (the operator cancelled).
    std::function<bool()> atender;
    // Called once, on the caller's thread, just before the first byte of
    // the message text goes out (the transfer waits for it); false stops
    // the send there, with nothing delivered. After it the outcome of a
    // lost connection is unknown.
    std::function<bool()> antesDeDatos;
};

// Environment variable naming an extra CA file to trust (the tests' own).
inline constexpr char VariableCa[] = "RECEPCION_CA";

// Never raises: the outcome carries the error to raise.
ResultadoEnvio EnviarPorCurl(const Envio& envio);

}  // namespace platform::smtp
