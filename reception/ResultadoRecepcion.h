#pragma once
#include <QString>

// What the imports of this run did and left undone, for the summary line and
// the exit status of an unattended run. Counted by the import, read once at the end.
namespace reception {

struct ResultadoRecepcion {
    int pasados = 0;     // messages passed over after a failure
    int apartados = 0;   // messages met set aside, not tried
    int abandonadas = 0; // imports of an account left before their end
    int respuestasNoEnviadas = 0;
    int nuevos = 0;          // rows stored
    int conocidos = 0;       // messages already stored, passed over
    int fueraDelPeriodo = 0; // messages received before the imported period
    int respuestasEnviadas = 0;
    int noSonCorreo = 0;  // files of the inbox that are not mail; not a failure
    int demasiadoGrandes = 0;  // messages over EMAIL_TAMANO_MAXIMO, passed over; not a failure
    // The store's synchroniser, when one is configured: the mail it did not
    // fetch is not in the counts above, so its failure must show beside them.
    enum class Sincronizacion { SinSincronizador, Correcta, Fallida };
    Sincronizacion sincronizacion = Sincronizacion::SinSincronizador;
    QString motivoSincronizacion;
    // Why the replies could not go with the sending configuration (a token
    // command that failed, a provider that takes no password...); empty when
    // none was met. They wait in the outbox, so the run has not all passed.
    QString configuracionEnvio;
    // Why the program's state file could not be used; empty when it could.
    // No reply goes without its row there, so the run has failed.
    QString estadoInutilizable;
};

ResultadoRecepcion& Resultado();

// The state file could not be used: said once, on stderr and in the log.
void EstadoInutilizable(const QString& motivo);

}  // namespace reception
