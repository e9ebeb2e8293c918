#pragma once
// The refused logins that only the configuration can mend: the providers'
// answers that mean "no passwords here" (Microsoft, Gmail), told apart from
// a wrong password, and a token the server did not take. Each says what to
// do. The reply waits in the outbox instead of being dropped.
#include "platform/smtp/DesenlaceEnvio.h"

#include <QString>

namespace reception {

// What to do after this outcome, in Spanish, with the server's answer;
// empty when the send did not end in one of those refusals.
QString QueHacerTrasRechazo(const platform::smtp::ResultadoEnvio& envio);

}  // namespace reception
