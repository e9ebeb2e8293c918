#include "estado/NoEsCorreo.h"

#include "estado/Estado.h"

namespace estado {

bool PrimeraVezNoEsCorreo(const QString& cuenta, const QString& entrada) {
    // Without the file every meeting counts as the first: logged again rather than never.
    return EjecutarSiSePuede("INSERT OR IGNORE INTO no_es_correo (cuenta, entrada) VALUES (?1, ?2)",
                             {cuenta, entrada}) != 0;
}

bool PrimeraVezDemasiadoGrande(const QString& cuenta, const QString& entrada) {
    return EjecutarSiSePuede(
               "INSERT OR IGNORE INTO demasiado_grande (cuenta, entrada) VALUES (?1, ?2)",
               {cuenta, entrada}) != 0;
}

}  // namespace estado
