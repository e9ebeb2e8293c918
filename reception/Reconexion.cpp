/*
 * Tracks one outage of the business database in process-wide state and decides, tick by tick, when
 * to try a new connection. AnotarBasePerdida logs the outage once and records its reason and start
 * time. BaseDisponible, called at each tick, calls Reconectar when the pause has run out, or at
 * once when asked to. After each failure it lengthens the pause; on success it logs the recovery
 * with the count of failed attempts and clears the record. UltimoMotivo is not cleared on
 * recovery, so the end of an unattended run can still report it; only OlvidarCaidaBase clears
 * both.
 */
#include "reception/Reconexion.h"

#include "common/Contexto.h"
#include "common/FechaServidor.h"
#include "common/ReportarError.h"
#include "platform/runtime/ErrorSistema.h"

#include <algorithm>

namespace reception {

namespace {

const QString Rutina = QStringLiteral("Conexion");

// Ticks left out after the n-th failed attempt: 1, 3, then 7 at most, so a
// server that stays away costs an attempt every eight ticks (about nine
// minutes), not one per tick.
constexpr int MaximoTicsSinIntento = 7;

struct Caida {
    bool dicha = false;  // the outage's line is in the log
    QString motivo;
    QDateTime desde;
    int intentos = 0;  // failed attempts to connect again
    int ticsSinIntento = 0;
};

Caida& Actual() {
    static Caida caida;
    return caida;
}

// The last run's reason stays for the end of an unattended run.
QString& UltimoMotivo() {
    static QString motivo;
    return motivo;
}

QString Base() {
    const auto& datos = common::Datos();
    return QStringLiteral("%1 (%2)").arg(datos.BaseDeDatos(), datos.Motor());
}

QString MotivoDeLaConexion() {
    auto& datos = common::Datos();
    try {
        const auto& errores = datos.Conexion().Errors();
        // The reason is the first entry of the connection's error list; an ErrorSistema while
        // reading that list falls back to the generic text below.
        if (!errores.Vacia()) return errores.Item(0).Description;
    } catch (const platform::runtime::ErrorSistema&) {}
    return QStringLiteral("se perdió la conexión con el servidor");
}

}  // namespace

bool BasePerdida() { return common::Datos().ConexionPerdida(); }

void AnotarBasePerdida(const QString& motivo) {
    Caida& c = Actual();
    if (!motivo.isEmpty()) UltimoMotivo() = motivo;
    // Once the outage is logged, later calls only update the last reason above, so the whole
    // outage gives one log line.
    if (c.dicha) return;
    // Replaces the whole record: the outage starts now with zero attempts and no pause; an empty
    // motivo takes the connection's own error.
    c = {true, motivo.isEmpty() ? MotivoDeLaConexion() : motivo, common::Ahora(), 0, 0};
    UltimoMotivo() = c.motivo;
    common::AnotarAviso(
        QStringLiteral("Se perdió la conexión con la base de datos %1: %2. La recepción se detiene "
                       "y se volverá a conectar en los próximos ciclos; ningún mensaje cuenta "
                       "como fallido por ello.")
            .arg(Base(), c.motivo),
        Rutina);
}

QString MotivoBasePerdida() { return UltimoMotivo(); }

void OlvidarCaidaBase() {
    Actual() = {};
    UltimoMotivo().clear();
}

bool BaseDisponible(VistaRecepcion& vista, bool ahora) {
    auto& datos = common::Datos();
    if (!datos.ConexionPerdida()) return true;
    Caida& c = Actual();
    // The lost link was found here before any failing statement logged it, so it is logged now
    // with the connection's reason.
    if (!c.dicha) AnotarBasePerdida(MotivoDeLaConexion());
    // Each tick spent waiting counts the pause down by one; ahora skips the pause entirely.
    if (!ahora && c.ticsSinIntento > 0) {
        --c.ticsSinIntento;
        return false;
    }
    try {
        datos.Reconectar();
    } catch (const platform::runtime::ErrorSistema& e) {
        ++c.intentos;
        // The exponent is capped at 3: after the 1st failure (1<<1)-1 = 1 tick is skipped, after
        // the 2nd 3, from the 3rd on 7.
        c.ticsSinIntento = std::min((1 << std::min(c.intentos, 3)) - 1, MaximoTicsSinIntento);
        UltimoMotivo() = e.Descripcion;
        vista.MostrarEstado(QStringLiteral("Sin conexión con la base de datos"));
        return false;
    }
    common::AnotarAviso(
        QStringLiteral("La conexión con la base de datos %1 se ha restablecido (perdida desde %2, "
                       "%3 intentos fallidos); la recepción sigue.")
            .arg(Base(), c.desde.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")))
            .arg(c.intentos),
        Rutina);
    // Clearing the record lets the next outage get its own log line and start again with no pause.
    c = {};
    return true;
}

}  // namespace reception
