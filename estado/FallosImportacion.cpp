/*
 * Keeps, per account and entry, how many imports of a message have failed, in the
 * fallos_importacion table of the state file. AnotarFallo raises the count and stamps the time.
 * ApartadosDeLaCuenta works out which entries are set aside from that count and time.
 * OlvidarFallos and LiberarApartados delete rows. Every function swallows ErrorSistema and answers
 * zero or empty, except LiberarApartados, which lets it reach the operator's caller.
 */
#include "estado/FallosImportacion.h"

#include "common/FechaServidor.h"
#include "estado/Estado.h"
#include "platform/runtime/ErrorSistema.h"

namespace estado {

using platform::runtime::ErrorSistema;

int AnotarFallo(const QString& cuenta, const QString& entrada) {
    try {
        // The upsert gives a first failure intentos 1, and each later failure adds 1 and moves
        // ultimo. RETURNING hands back the new count in the same statement, which is why Consultar
        // is used rather than Ejecutar.
        const QList<Fila> filas = Consultar(
            "INSERT INTO fallos_importacion (cuenta, entrada, intentos, ultimo)"
            " VALUES (?1, ?2, 1, ?3)"
            " ON CONFLICT (cuenta, entrada) DO UPDATE SET intentos = intentos + 1, ultimo = ?3"
            " RETURNING intentos",
            {cuenta, entrada, common::Ahora().toSecsSinceEpoch()});
        // No returned row counts as 0, the same answer as an unwritable file.
        return filas.isEmpty() ? 0 : filas[0][0].toInt();
    } catch (const ErrorSistema&) {
        return 0;
    }
}

QHash<QString, int> FallosDeLaCuenta(const QString& cuenta) {
    QHash<QString, int> fallos;
    try {
        for (const Fila& f : Consultar(
                 "SELECT entrada, intentos FROM fallos_importacion WHERE cuenta=?1", {cuenta}))
            fallos.insert(f[0].toString(), f[1].toInt());
    } catch (const ErrorSistema&) {
        return {};
    }
    return fallos;
}

// Worked case: with 3 failures and 24 hours, an entry that failed three times, last 25 hours ago,
// has ultimo below the cutoff. It is left out and imported again.
QSet<QString> ApartadosDeLaCuenta(const QString& cuenta) {
    QSet<QString> apartados;
    try {
        // A row without its time (written by an older version) is due at once.
        for (const Fila& f :
             Consultar("SELECT entrada FROM fallos_importacion WHERE cuenta=?1 AND intentos >= ?2"
                       " AND ultimo > ?3",
                       {cuenta, IntentosAntesDeApartar,
                        common::Ahora().toSecsSinceEpoch() - HorasApartado * 3600}))
            apartados.insert(f[0].toString());
    } catch (const ErrorSistema&) {
        return {};
    }
    return apartados;
}

void OlvidarFallos(const QString& cuenta, const QString& entrada) {
    EjecutarSiSePuede("DELETE FROM fallos_importacion WHERE cuenta=?1 AND entrada=?2",
                      {cuenta, entrada});
}

// Deletes every count of the account, those still below IntentosAntesDeApartar too.
int LiberarApartados(const QString& cuenta) {
    return Ejecutar("DELETE FROM fallos_importacion WHERE cuenta=?1", {cuenta});
}

}  // namespace estado
