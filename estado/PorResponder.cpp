/*
 * Keeps reply-pending marks in por_responder, each naming the process value of its holder, and
 * answered messages in respondidos. The import's own marking, forgetting and releasing use
 * EjecutarSiSePuede and never raise. TomarPorResponder claims, under one write lock, the marks
 * whose holder Vivo says has ended. MarcarDebida, OlvidarOrigen, Respondido and AnotarRespondido
 * use the raising calls so that they can run inside the caller's transaction.
 */
#include "estado/PorResponder.h"

#include "estado/Estado.h"
#include "platform/runtime/ErrorSistema.h"

namespace estado {

using platform::runtime::ErrorSistema;

bool AnotarPorResponder(const QString& cuenta, const PorResponder& mensaje) {
    // True only when exactly one row changed; -1 from an unusable file gives false. An existing
    // mark for the entry is replaced, now held by this process.
    return EjecutarSiSePuede(
        "INSERT OR REPLACE INTO por_responder (cuenta, entrada, remitente, comando, proceso)"
        " VALUES (?1, ?2, ?3, ?4, ?5)",
        {cuenta, mensaje.entrada, mensaje.remitente, mensaje.comando, Proceso()}) == 1;
}

void OlvidarPorResponder(const QString& cuenta, const QString& entrada) {
    EjecutarSiSePuede("DELETE FROM por_responder WHERE cuenta=?1 AND entrada=?2",
                      {cuenta, entrada});
}

void SoltarPorResponder(const QString& cuenta, const QString& entrada) {
    EjecutarSiSePuede("UPDATE por_responder SET proceso = NULL WHERE cuenta=?1 AND entrada=?2",
                      {cuenta, entrada});
}

QList<PorResponder> TomarPorResponder(const QString& cuenta) {
    QList<PorResponder> dejados;
    try {
        // Reading and claiming share one write lock, so two programs never both find the same mark
        // unheld and take it.
        Transaccion t;
        for (const Fila& f : Consultar(
                 "SELECT entrada, remitente, comando, proceso FROM por_responder WHERE cuenta=?1",
                 {cuenta}))
            if (!Vivo(f[3])) dejados.append({f[0].toString(), f[1].toString(), f[2].toString()});
        for (const PorResponder& p : dejados)
            Ejecutar("UPDATE por_responder SET proceso=?3 WHERE cuenta=?1 AND entrada=?2",
                     {cuenta, p.entrada, Proceso()});
        t.Confirmar();
    } catch (const ErrorSistema&) {
        // Nothing was confirmed, so any claims are undone, and no mark is handed out.
        return {};
    }
    return dejados;
}

bool MarcarDebida(const QString& cuenta, const PorResponder& mensaje) {
    // An answered message writes nothing. Otherwise INSERT OR IGNORE leaves an existing mark as it
    // is and reports 0 changed rows, so true means a new mark.
    if (Respondido({cuenta, mensaje.entrada})) return false;
    return Ejecutar(
               "INSERT OR IGNORE INTO por_responder (cuenta, entrada, remitente, comando, proceso)"
               " VALUES (?1, ?2, ?3, ?4, NULL)",
               {cuenta, mensaje.entrada, mensaje.remitente, mensaje.comando}) == 1;
}

void OlvidarOrigen(const OrigenRespuesta& origen) {
    Ejecutar("DELETE FROM por_responder WHERE cuenta=?1 AND entrada=?2",
             {origen.cuenta, origen.entrada});
}

bool Respondido(const OrigenRespuesta& origen) {
    return !Consultar("SELECT 1 FROM respondidos WHERE cuenta=?1 AND entrada=?2",
                      {origen.cuenta, origen.entrada})
                .isEmpty();
}

// OR IGNORE: a message recorded twice keeps its first momento.
void AnotarRespondido(const OrigenRespuesta& origen, qint64 momento) {
    Ejecutar("INSERT OR IGNORE INTO respondidos (cuenta, entrada, momento) VALUES (?1, ?2, ?3)",
             {origen.cuenta, origen.entrada, momento});
}

}  // namespace estado
