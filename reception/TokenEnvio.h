#pragma once
// The OAuth2 access token a reply is sent with. It comes from a command the
// user configured in recepcion.conf (common/ConfiguracionLocal.h), never
// from the database: "token = <command>" in [smtp], or in
// "[smtp <sender address>]" for one sender. The command prints a fresh
// token on its first line, as mbsync's PassCmd does, so one command serves
// the synchroniser and the replies.
#include <QString>

#include <chrono>
#include <functional>

namespace reception {

// How long the command may take: a helper may have to ask the provider.
inline constexpr std::chrono::seconds EsperaToken{30};

// What the sender logs in with.
struct CredencialEnvio {
    QString token;     // empty: the password, as always
    QString fallo;     // why the reply cannot go (Spanish, one line); empty when it can
    bool cancelado = false;  // the command was stopped (operator, run's time): nobody's fault
};

// The credential for the sender remitente (the SMTP user). sinClave names
// a provider that takes no password ("Hotmail"), for which a missing command
// is a fault; empty when a password may do. cancelar is asked while the
// command runs. A command that cannot give a token is a fault: the password
// is never sent in its place.
CredencialEnvio CredencialPara(const QString& remitente, const QString& sinClave,
                               const std::function<bool()>& cancelar,
                               std::chrono::milliseconds espera = EsperaToken);

// The token from the command line, run without a shell and contained
// (platform/runtime/ProcesoHijo.h): its first non-empty line on stdout,
// trimmed. An exit status other than 0, no line, or a line holding control
// characters is a failure, said with the command's first line on stderr.
CredencialEnvio TokenDeOrden(const QString& linea, const std::function<bool()>& cancelar,
                             std::chrono::milliseconds espera = EsperaToken);

}  // namespace reception
