#pragma once
// Commands written between two "#" in a received message (#TELEFONO:…#,
// #MAIL:…#), answered with an automatic reply.
#include "estado/PorResponder.h"
#include "reception/VistaRecepcion.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace reception {

// The command of a message's text: the first pair of "#" whose text starts
// with a command word (blanks allowed before it), both "#" included, line
// breaks and no-break spaces as blanks; empty when there is none. All that
// EjecutarAccion reads of the text, and read the same from its own result.
QString TextoDelComando(const QString& mensaje);

// The text holds a command that may be answered: a phone or mail request
// with a value. Whether an account matches is known only by asking.
bool PideRespuesta(const QString& mensaje);

// Who sent a command, to which account.
struct RemitenteComando {
    QString direccion;
    QString cuenta;
    // The message's Authentication-Results values, top first, asked for only
    // when EMAIL_COMANDOS_AUTENTICACION is set. None for a message marked by
    // an earlier run: it was marked only once the check had passed.
    std::function<QStringList()> autenticacion;
};

// Why a command from this sender is stored but not answered; empty when it
// may be answered. Asks EMAIL_COMANDOS_REMITENTES (by default the company's
// own domains: the account's and the program user's) and then, when it is
// set, EMAIL_COMANDOS_AUTENTICACION. Whether a command is recognised, and
// what its reply says, is not decided here.
QString PorQueNoSeResponde(const RemitenteComando& remitente);

// The one log line of a command stored but not answered.
void AnotarSinRespuesta(const RemitenteComando& remitente, const QString& motivo);

// ctaMail: the address to answer to; mensaje: the text to scan (a message's
// text, never its HTML: markup is not what the customer wrote); origen: the
// stored message being answered, whose reply-pending mark goes when its
// reply is queued (none for the test button).
void EjecutarAccion(VistaRecepcion& vista, const QString& ctaMail, const QString& mensaje,
                    const std::optional<estado::OrigenRespuesta>& origen = std::nullopt);

}  // namespace reception
