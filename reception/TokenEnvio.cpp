/*
 * Gets the OAuth2 token that a reply is sent with, by running a user-configured command as a
 * contained child process. CredencialPara looks up the sender's [smtp] token command in the local
 * configuration and decides whether a missing command is a fault. It then hands the command to
 * TokenDeOrden, which runs it, turns each way the command can end into a one-line Spanish reason,
 * and takes the first non-empty stdout line as the token. Results travel in CredencialEnvio: a
 * token, a reason, or a cancellation that is nobody's fault.
 */
#include "reception/TokenEnvio.h"

#include "common/ConfiguracionLocal.h"
#include "platform/runtime/ProcesoHijo.h"

#include <QProcess>

#include <cerrno>
#include <cstring>

namespace reception {

namespace {

namespace runtime = platform::runtime;

// A token travels inside the SASL answer, whose fields control characters separate.
bool TieneControl(const QString& texto) {
    // Other_Format is rejected too, so invisible format characters such as a zero-width joiner
    // cannot ride inside the token.
    for (const QChar c : texto)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
    return false;
}

// Every outcome built here except the cancellation has no token, gives a reason and leaves
// cancelado false.
CredencialEnvio Fallo(const QString& motivo) { return {QString(), motivo, false}; }

}  // namespace

CredencialEnvio TokenDeOrden(const QString& linea, const std::function<bool()>& cancelar,
                             std::chrono::milliseconds espera) {
    const QStringList argumentos = QProcess::splitCommand(linea);
    // A blank or whitespace-only line splits into no arguments, so there is no program to run or
    // to name.
    if (argumentos.isEmpty()) return Fallo(QStringLiteral("la orden está vacía"));
    const QString programa = argumentos.first();
    runtime::OrdenHijo orden;
    orden.argumentos = argumentos;
    orden.espera = espera;
    orden.cancelar = cancelar;
    // With stderr kept apart, r.errores holds only the helper's complaints and r.salida holds only
    // what may be the token.
    orden.erroresAparte = true;
    const runtime::ResultadoHijo r = runtime::EjecutarHijo(orden);
    using Fin = runtime::ResultadoHijo::Fin;
    switch (r.fin) {
    case Fin::NoArranco: {
        // These errno values all mean that the path is wrong or not runnable, so one plain phrase
        // replaces them; any other start error keeps the system's own text.
        const bool noEjecutable = r.errorArranque == ENOENT || r.errorArranque == EACCES ||
                                  r.errorArranque == ENOEXEC || r.errorArranque == ENOTDIR;
        return Fallo(QStringLiteral("no se pudo ejecutar «%1» (%2)")
                         .arg(programa, noEjecutable ? QStringLiteral("no existe o no se puede ejecutar")
                                                     : QString::fromLocal8Bit(std::strerror(r.errorArranque))));
    }
    // fallo is not empty here but cancelado is set, so CredencialPara leaves the reason unwrapped
    // and callers can tell a stop from a fault.
    case Fin::Cancelado: return {QString(), QStringLiteral("cancelada"), true};
    case Fin::Vencido:
        return Fallo(QStringLiteral("«%1» no dio un token en %2 segundos")
                         .arg(programa)
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(espera).count()));
    case Fin::Terminado: break;
    }
    // What a helper says when it fails: its first line on stderr (an
    // authorisation revoked, never given...). Its stdout is never quoted.
    const QString porque = runtime::PrimerasLineas(r.errores, 1);
    const QString dice = porque.isEmpty() ? QString() : QStringLiteral(": ") + porque;
    // The signal is checked first: when one ended the helper, its exit code is not reported.
    if (r.senal != 0)
        return Fallo(QStringLiteral("«%1» terminó por la señal %2%3").arg(programa).arg(r.senal).arg(dice));
    if (r.codigo != 0)
        return Fallo(QStringLiteral("«%1» terminó con código %2%3").arg(programa).arg(r.codigo).arg(dice));
    // Blank lines before the token are skipped and everything after it is ignored; for example,
    // stdout "\n  abc \nxyz" gives the token "abc".
    for (const QString& renglon : QString::fromUtf8(r.salida).split(u'\n')) {
        const QString token = renglon.trimmed();
        if (token.isEmpty()) continue;
        if (TieneControl(token))
            return Fallo(QStringLiteral("la primera línea de «%1» no es un token (tiene caracteres de control)")
                             .arg(programa));
        return {token, QString(), false};
    }
    // Also reached when stdout holds nothing but blank lines.
    return Fallo(QStringLiteral("«%1» no escribió ningún token%2").arg(programa, dice));
}

CredencialEnvio CredencialPara(const QString& remitente, const QString& sinClave,
                               const std::function<bool()>& cancelar, std::chrono::milliseconds espera) {
    // A refused file is empty, as for the synchroniser: with a provider that
    // still takes a password, the reply goes with it as before.
    const common::ConfiguracionLocal configuracion = common::ConfiguracionLocal::Leer();
    const QString ruta = common::RutaConfiguracionLocal();
    const QString linea =
        configuracion.ValorCuenta(QStringLiteral("smtp"), remitente.trimmed(), QStringLiteral("token")).trimmed();
    // Without a command, an empty sinClave gives an all-empty credential, meaning the password is
    // used. A named provider makes it a fault that points to the file and, if the file was
    // refused, says why.
    if (linea.isEmpty()) {
        if (sinClave.isEmpty()) return {};
        return Fallo(QStringLiteral("%1 no acepta contraseñas y no hay un token OAuth2 configurado: ponga "
                                    "«token = orden» en la sección [smtp] de %2 (README, «Proveedores»)%3")
                         .arg(sinClave, ruta,
                              configuracion.Rechazada()
                                  ? QStringLiteral("; ahora ese archivo no se usa: %1").arg(configuracion.Motivo())
                                  : QString()));
    }
    CredencialEnvio credencial = TokenDeOrden(linea, cancelar, espera);
    // Only real faults get the wrapper that names the setting; a cancellation keeps its short
    // reason.
    if (!credencial.fallo.isEmpty() && !credencial.cancelado)
        credencial.fallo = QStringLiteral("la orden del token ([smtp] token en %1) falló: %2 (README, «Proveedores»)")
                               .arg(ruta, credencial.fallo);
    return credencial;
}

}  // namespace reception
