/*
 * Remembers, per account, the entry each inbox file holds, in the identidades table. Reading
 * streams the rows through Recorrer. Each write call runs all its rows under one Transaccion.
 * ErrorSistema is always swallowed, and a failed write confirms nothing, so the whole call is
 * undone.
 */
#include "estado/Identidades.h"

#include "estado/Estado.h"
#include "platform/runtime/ErrorSistema.h"

namespace estado {

using platform::runtime::ErrorSistema;

void RecorrerIdentidades(const QString& cuenta, const std::function<void(const Identidad&)>& cada) {
    try {
        Recorrer("SELECT archivo, entrada, anterior FROM identidades WHERE cuenta=?1 ORDER BY archivo",
                 {cuenta}, [&cada](const Fila& f) {
                     // anterior is stored as 0 or 1; any nonzero value reads as true.
                     cada({f[0].toString(), f[1].toString(), f[2].toInt() != 0});
                 });
    } catch (const ErrorSistema&) {
    }
}

void RecordarIdentidades(const QString& cuenta, const QList<Identidad>& nuevas) {
    // An empty list returns before taking the write lock.
    if (nuevas.isEmpty()) return;
    try {
        Transaccion t;
        for (const Identidad& i : nuevas)
            Ejecutar("INSERT OR REPLACE INTO identidades (cuenta, archivo, entrada, anterior)"
                     " VALUES (?1, ?2, ?3, ?4)",
                     {cuenta, i.archivo, i.entrada, i.anterior ? 1 : 0});
        // An exception skips Confirmar, so the Transaccion destructor undoes every row written by
        // this call.
        t.Confirmar();
    } catch (const ErrorSistema&) {
    }
}

void OlvidarIdentidades(const QString& cuenta, const QStringList& archivos) {
    if (archivos.isEmpty()) return;
    try {
        Transaccion t;
        for (const QString& archivo : archivos)
            Ejecutar("DELETE FROM identidades WHERE cuenta=?1 AND archivo=?2 AND anterior=0",
                     {cuenta, archivo});
        t.Confirmar();
    } catch (const ErrorSistema&) {
    }
}

}  // namespace estado
