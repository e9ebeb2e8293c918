/*
 * Keeps automatic replies in the bandeja_salida table of estado.db, each operation in its own
 * Transaccion. A reply is queued by EncolarRespuesta, claimed by TomarPendiente, marked by
 * MarcarEnCurso before sending, then removed, rescheduled or released. A row is held by writing
 * Proceso() into its proceso column, and Vivo decides whether that holder still runs.
 * RetirarCaducadas clears rows that can no longer be sent.
 */
#include "estado/BandejaSalida.h"

#include "common/FechaServidor.h"
#include "estado/Estado.h"
#include "platform/runtime/ErrorSistema.h"

namespace estado {

using platform::runtime::ErrorSistema;

namespace {

// Seconds since the epoch from common::Ahora; every time column here uses this unit.
qint64 Ahora() { return common::Ahora().toSecsSinceEpoch(); }

constexpr char Columnas[] =
    "SELECT id, destinatario, asunto, cuerpo, intentos, creada, estado, proceso, proximo"
    " FROM bandeja_salida";
constexpr int ColumnaSituacion = 6;
constexpr int ColumnaProceso = 7;

// Positions follow the column order of Columnas; creada is stored in seconds.
RespuestaPendiente Leer(const Fila& f) {
    return {f[0].toLongLong(), f[1].toString(), f[2].toString(),
            f[3].toString(),   f[4].toInt(),    QDateTime::fromSecsSinceEpoch(f[5].toLongLong())};
}

}  // namespace

qint64 SegundosHastaReintento(int intentos) {
    qint64 minutos = 1;
    // Doubling stops once it reaches 60: intentos 1 gives 60 s, 3 gives 240 s, and 7 reaches 64
    // minutes, capped to 3600 s.
    for (int i = 1; i < intentos && minutos < 60; ++i) minutos *= 2;
    return std::min<qint64>(minutos, 60) * 60;
}

qint64 EncolarRespuesta(const QString& destinatario, const QString& asunto, const QString& cuerpo,
                        const LimitesPorHora& limites,
                        const std::optional<OrigenRespuesta>& origen, const QString& perfil) {
    try {
        Transaccion t;
        const qint64 ahora = Ahora();
        const QString direccion = destinatario.trimmed().toLower();
        // The domain is what follows the last "@": the part a sender cannot vary
        // without owning another domain. Compared as a suffix, so no wildcard
        // of LIKE can widen it.
        const QString dominio = direccion.section(QLatin1Char('@'), -1);
        // Records an hour old or older are dropped first, so the counts below cover only the last
        // hour.
        Ejecutar("DELETE FROM respuestas_enviadas WHERE momento <= ?1", {ahora - 3600});
        // One row with three counts: this exact address, any address ending in "@" plus this
        // domain, and all. For a destinatario without "@" the domain is the whole address.
        const QList<Fila> cuenta = Consultar(
            "SELECT COALESCE(SUM(direccion = ?1), 0),"
            " COALESCE(SUM(substr(direccion, -length(?2) - 1) = '@' || ?2), 0), COUNT(*)"
            " FROM respuestas_enviadas",
            {direccion, dominio});
        // An aggregate without GROUP BY returns one row; an empty result is treated as a failure
        // to read.
        if (cuenta.isEmpty()) return SinBandeja;
        // Dropped before the limits are checked and committed on the limit path too, so a limited
        // reply still clears its message's pending mark.
        if (origen) OlvidarOrigen(*origen);
        // The first limit reached wins, and YaRespondida is only reported when no limit applies.
        const qint64 limite = cuenta[0][0].toInt() >= limites.direccion ? LimiteAlcanzado
                              : cuenta[0][1].toInt() >= limites.dominio ? LimiteDominio
                              : cuenta[0][2].toInt() >= limites.total   ? LimiteTotal
                              : origen && Respondido(*origen)           ? YaRespondida
                                                                        : SinBandeja;
        if (limite != SinBandeja) {
            t.Confirmar();
            return limite;
        }
        Ejecutar("INSERT INTO respuestas_enviadas (direccion, momento) VALUES (?1, ?2)",
                 {direccion, ahora});
        if (origen) AnotarRespondido(*origen, ahora);
        const QList<Fila> nueva = Consultar(
            "INSERT INTO bandeja_salida (destinatario, asunto, cuerpo, creada, proximo, proceso, perfil)"
            " VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6) RETURNING id",
            {destinatario, asunto, cuerpo, ahora, Proceso(), perfil});
        // Returning before Confirmar lets the Transaccion destructor roll back, so nothing of this
        // reply stays.
        if (nueva.isEmpty()) return SinBandeja;
        t.Confirmar();
        return nueva[0][0].toLongLong();
    } catch (const ErrorSistema&) {
        // Any database failure leaves nothing written, because the transaction is rolled back.
        return SinBandeja;
    }
}

bool MarcarEnCurso(qint64 id) {
    // True only when exactly one row changed: 0 means the row is gone, and -1 means the write
    // failed.
    return EjecutarSiSePuede(
               "UPDATE bandeja_salida SET estado = 'en_curso', proceso = ?2 WHERE id = ?1",
               {id, Proceso()}) == 1;
}

void QuitarRespuesta(qint64 id) {
    EjecutarSiSePuede("DELETE FROM bandeja_salida WHERE id = ?1", {id});
}

void DevolverRespuesta(qint64 id) {
    // Only a row still pending is released; a row in flight keeps its holder for RetirarCaducadas.
    EjecutarSiSePuede(
        "UPDATE bandeja_salida SET proceso = NULL WHERE id = ?1 AND estado = 'pendiente'", {id});
}

bool Reprogramar(qint64 id, const QString& error, QDateTime* proximo) {
    try {
        Transaccion t;
        const QList<Fila> filas =
            Consultar("SELECT creada, intentos FROM bandeja_salida WHERE id = ?1", {id});
        if (filas.isEmpty()) return false;
        const qint64 creada = filas[0][0].toLongLong();
        const int intentos = filas[0][1].toInt() + 1;
        const qint64 siguiente = Ahora() + SegundosHastaReintento(intentos);
        // The day counts from creada: a reply created at T whose next try would fall after T+24h
        // is deleted instead.
        if (siguiente > creada + HorasEnBandeja * 3600) {
            Ejecutar("DELETE FROM bandeja_salida WHERE id = ?1", {id});
            t.Confirmar();
            return false;
        }
        Ejecutar("UPDATE bandeja_salida SET estado = 'pendiente', proceso = NULL,"
                 " intentos = ?2, proximo = ?3, ultimo_error = ?4 WHERE id = ?1",
                 {id, intentos, siguiente, error});
        t.Confirmar();
        // Written only after the commit succeeded.
        if (proximo) *proximo = QDateTime::fromSecsSinceEpoch(siguiente);
        return true;
    } catch (const ErrorSistema&) {
        return false;
    }
}

std::optional<RespuestaPendiente> TomarPendiente(const QString& perfil) {
    static const QByteArray Sql = QByteArray(Columnas) +
                                  " WHERE estado = 'pendiente' AND proximo <= ?1"
                                  " AND (perfil IS NULL OR perfil = ?2) ORDER BY proximo, id";
    try {
        Transaccion t;
        // Due rows, oldest proximo first. A row held by a live process is skipped, and so is one
        // held by this process, since Vivo counts itself as alive.
        for (const Fila& f : Consultar(Sql.constData(), {Ahora(), perfil})) {
            if (Vivo(f[ColumnaProceso])) continue;
            const RespuestaPendiente r = Leer(f);
            // The first free row is claimed and committed at once; its estado stays pending.
            Ejecutar("UPDATE bandeja_salida SET proceso = ?2 WHERE id = ?1", {r.id, Proceso()});
            t.Confirmar();
            return r;
        }
        return std::nullopt;
    } catch (const ErrorSistema&) {
        return std::nullopt;
    }
}

QList<QPair<RespuestaPendiente, QString>> RetirarCaducadas() {
    QList<QPair<RespuestaPendiente, QString>> retiradas;
    try {
        Transaccion t;
        const qint64 limite = Ahora() - HorasEnBandeja * 3600;
        for (const Fila& f : Consultar(Columnas)) {
            const QString situacion = f[ColumnaSituacion].toString();
            // Past its day a row goes whoever holds it: no holder keeps a reply for ever.
            const bool caducada = f[5].toLongLong() <= limite;
            QString motivo;
            // A row in flight whose holder died, or that is past its day, has an unknown outcome.
            // A pending row with a dead holder is not retired: TomarPendiente can take it again.
            if (situacion == QLatin1String("en_curso") && (caducada || !Vivo(f[ColumnaProceso])))
                motivo = QStringLiteral(
                    "el envío se interrumpió con el mensaje ya enviado al servidor; "
                    "se desconoce si llegó y no se reintenta");
            else if (caducada)
                motivo = QStringLiteral("no se pudo enviar en %1 horas").arg(HorasEnBandeja);
            if (!motivo.isEmpty()) retiradas.append({Leer(f), motivo});
        }
        // Rows are deleted only after the whole scan, in the same transaction; a failure rolls
        // back and returns an empty list.
        for (const auto& [r, motivo] : retiradas)
            Ejecutar("DELETE FROM bandeja_salida WHERE id = ?1", {r.id});
        t.Confirmar();
    } catch (const ErrorSistema&) {
        return {};
    }
    return retiradas;
}

}  // namespace estado
