#pragma once
// How one send ended, told apart as its caller must: delivered, worth
// another try later, never worth another try, or not known (the message
// text went out and no answer came back, so the server may have it).
#include "platform/runtime/ErrorSistema.h"

#include <QString>

namespace platform::smtp {

// The step of the SMTP dialogue a send had reached.
enum class Fase {
    Conexion,       // opening the connection
    Saludo,         // greeting, EHLO, STARTTLS
    Autenticacion,  // AUTH
    Remitente,      // MAIL FROM
    Destinatario,   // RCPT TO
    InicioDatos,    // DATA, up to 354
    Datos,          // the message text
    FinDatos,       // the final dot, up to its answer
    Cierre,         // QUIT, after the outcome is known
};

enum class Desenlace {
    Entregado,
    Temporal,     // nothing was delivered; trying again later may work
    Permanente,   // nothing was delivered; trying again gives the same
    Desconocido,  // the server may have the message: never send it again
    Cancelado,    // the operator stopped it before the message text went out
};

// A send stopped for want of an encrypted connection.
enum class FaltaCifrado {
    Ninguna,
    NoOfrecido,  // the server offers no TLS, so the password was not sent
    Exigido,     // the server asked for TLS (530 or 538 naming it)
};

struct ResultadoEnvio {
    Desenlace desenlace = Desenlace::Permanente;
    Fase fase = Fase::Conexion;   // where it ended
    int codigo = 0;               // the server's refusal code, 0 when none came
    QString respuesta;            // the server's refusal in its own words
    bool datosEmpezados = false;  // the message text had started to go
    FaltaCifrado faltaCifrado = FaltaCifrado::Ninguna;
    bool conToken = false;        // the login was XOAUTH2 with a bearer token
    bool sinMecanismo = false;    // the login could not start: no mechanism it may go by is offered
    runtime::ErrorSistema error;  // number 0 when delivered
};

// A refusal of the login: the answers 530, 534 and 535, or any refusal
// during AUTH; never one for want of encryption.
bool EsRechazoDeAutenticacion(const ResultadoEnvio& r);

// Whether a refusal asks for an encrypted connection: 538 (RFC 4954), or
// 530 naming TLS or encryption, as "530 5.7.0 Must issue a STARTTLS command
// first" (RFC 3207). A plain 530 stays a refused login.
bool PideCifrado(int codigo, const QString& respuesta);

// The enhanced status code of an answer (RFC 3463), "5.7.139" in
// "535 5.7.139 Authentication unsuccessful"; empty when it has none.
QString CodigoAmpliado(const QString& respuesta);

// The outcome of a send that ended with a server answer of the given code
// (0 when no answer came) in the given step.
Desenlace DesenlacePorRespuesta(int codigo, Fase fase, bool datosEmpezados);

// The error to raise for a refusal: what the server refused, in Spanish,
// followed by its own answer.
runtime::ErrorSistema ErrorDeRechazo(const ResultadoEnvio& r);

// The step's name in the texts above ("el remitente", "el mensaje"...).
QString QueSeRechazo(Fase fase);

}  // namespace platform::smtp
