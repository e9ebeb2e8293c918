/*
 * Reads and writes keyed settings in the settings table, both for the main connection (Datos) and
 * for the statistics one (DatosEstadisticas). A read on the main connection is served by the
 * currently registered AjustesPrecargados when it holds the key. Otherwise the read runs its own
 * query, and any failure is reported with the option to ignore it. A write removes the key from
 * that cache first and then inserts or updates its row. Preloads nest: each constructor registers
 * itself and remembers the previous one, and its destructor restores that one, so preloads must
 * end in reverse order of creation.
 */
#include "common/Configuracion.h"

#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "platform/db/LiteralSql.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Pasos.h"
#include "platform/ui/MsgBox.h"

namespace common {

using namespace platform;

namespace {

// Keys are fixed words of the program, but one with an apostrophe must
// still not change the statement.
using db::LiteralTexto;

// Holds the innermost live preload, or null; Leer, Grabar and the AjustesPrecargados lifetime all
// share it.
AjustesPrecargados*& Precarga() {
    static AjustesPrecargados* precarga = nullptr;
    return precarga;
}

// A key as the database compares it: without regard to case or trailing blanks.
QString ClaveComparable(const QString& clave) { return clave.trimmed().toCaseFolded(); }

// THEME with a blank value, including the single blank of a missing row, reads as 1.
QString ConTema(const QString& clave, const QString& resultado) {
    if (clave.compare(QStringLiteral("THEME"), Qt::CaseInsensitive) == 0 && resultado.trimmed().isEmpty())
        return QStringLiteral("1");
    return resultado;
}

// Returns nullopt only when a step failed and the handler left. A missing row gives a single blank
// and an empty valorAux, the same answer on the cache path and the query path.
std::optional<QString> Leer(components::AccesoDatos& datos, const QString& rutina,
                            const QString& clave, QString& valorAux) {
    // Only reads of the main connection use the cache, since the cache was filled from that
    // connection. A key the cache does not hold falls through to the query.
    if (Precarga() && &datos == &Datos())
        if (const auto fila = Precarga()->Buscar(clave)) {
            valorAux = fila->hay ? fila->valorAux : QString();
            return ConTema(clave, fila->hay ? fila->valor : QStringLiteral(" "));
        }
    QString resultado;
    QString sql;
    db::Recordset rs;
    bool sinFila = true;  // a row test that failed and was ignored reads as no row
    const auto preguntar = runtime::Manejador([&rutina, &datos](const runtime::ErrorSistema& e) {
        // A lost link is the caller's to say, once for the whole outage.
        if (datos.ConexionPerdida()) return runtime::Accion::Salir;
        // Only Ignore goes on; Retry is not honoured here and leaves like Abort.
        return ReportarError(e, EstiloError, rutina) == ui::Respuesta::Ignore ? runtime::Accion::Siguiente
                                                                      : runtime::Accion::Salir;
    });
    const bool completo = runtime::EjecutarPasos(preguntar, {
        [&] { if (TablaConfiguracion().trimmed().isEmpty()) TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION"); },
        [&] {
            // The key is trimmed for the statement and quoted as a literal.
            sql = QStringLiteral("SELECT VALOR, valoraux FROM ") + TablaConfiguracion() +
                  QStringLiteral(" with(nolock)  WHERE CLAVE = ") + LiteralTexto(clave.trimmed());
            const QString k = clave.trimmed();
            // For the two bracketed date keys the whole statement, including the quoted key, is
            // upper-cased.
            if (k.compare(QStringLiteral("[FECHA HASTA]"), Qt::CaseInsensitive) == 0 ||
                k.compare(QStringLiteral("[FECHA DESDE]"), Qt::CaseInsensitive) == 0)
                sql = sql.toUpper();
        },
        [&] { datos.AbrirRecordset(sql, rs, nullptr, db::Cursores::ForwardOnly, db::Bloqueos::ReadOnly); },
        [&] { sinFila = rs.Eof(); },
        [&] { if (sinFila) { resultado = QStringLiteral(" "); valorAux = QString(); } },
        [&] { if (!sinFila) resultado = Util().NoNulo(rs.Fields(QStringLiteral("Valor"))); },
        [&] { if (!sinFila) valorAux = Util().NoNulo(rs.Fields(QStringLiteral("ValorAux"))); },
        [&] { datos.CerrarRecordset(rs); },
        [&] { resultado = ConTema(clave, resultado); },
    });
    // Closes the recordset that a failed step may have left open before reporting the failure.
    if (!completo) {
        rs.Close();
        return std::nullopt;
    }
    return resultado;
}

// Clears the cached key first, so a later read under the same preload queries the new row instead
// of returning the old value. The write inserts a row when none matches and otherwise updates the
// first one, storing the key trimmed and upper-case. Errors are ignored step by step, so one
// failed step does not stop the later ones.
void Grabar(components::AccesoDatos& datos, const QString& clave, const QVariant& valor,
            const QString& valorAux, bool politicaNegocio, const QString& grupo, bool recortar) {
    if (Precarga() && &datos == &Datos()) Precarga()->Olvidar(clave);
    QString sql;
    db::Recordset rs;
    bool sinFila = true;
    runtime::EjecutarPasos(runtime::IgnorarErrores(), {
        [&] {
            sql = QStringLiteral("SELECT * FROM ") + TablaConfiguracion() +
                  QStringLiteral(" with(nolock)  WHERE CLAVE = ") + LiteralTexto(clave);
        },
        [&] { datos.AbrirRecordset(sql, rs, &datos.Conexion(), db::Cursores::Dynamic, db::Bloqueos::Optimistic); },
        [&] { sinFila = rs.Eof(); },
        [&] { if (sinFila) rs.AddNew(); else rs.MoveFirst(); },
        [&] { rs.Fields(QStringLiteral("Grupo")) = Util().NoNulo(grupo); },
        [&] { rs.Fields(QStringLiteral("Clave")) = Util().NoNulo(clave).trimmed().toUpper(); },
        [&] {
            const QString v = Util().NoNulo(valor);
            rs.Fields(QStringLiteral("Valor")) = recortar ? v.trimmed() : v;
        },
        // A true/false value is never Null, so it goes in as the flag itself.
        [&] { rs.Fields(QStringLiteral("PoliticaNegocio")) = politicaNegocio; },
        [&] {
            // An empty valorAux leaves the stored auxiliary value of an existing row as it is.
            if (valorAux.compare(QString(), Qt::CaseInsensitive) != 0)
                rs.Fields(QStringLiteral("ValorAux")) = valorAux.trimmed();
        },
        [&] { rs.Update(); },
        [&] { datos.CerrarRecordset(rs); },
    });
}

}  // namespace

// Registers itself even when it loads nothing. With no keys, no connection or a failed query,
// filas_ stays empty, so every read falls back to its own query.
AjustesPrecargados::AjustesPrecargados(const QStringList& claves) : anterior_(Precarga()) {
    Precarga() = this;
    if (claves.isEmpty() || !Datos().Conectado()) return;
    if (TablaConfiguracion().trimmed().isEmpty()) TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
    QString marcas;
    QList<db::Valor> valores;
    for (const QString& c : claves) {
        // For example, three keys give ?,?,? with the three trimmed keys as parameters.
        marcas += marcas.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        valores << c.trimmed();
    }
    QHash<QString, Fila> filas;
    try {
        db::Recordset rs;
        Datos().AbrirConsulta(QStringLiteral("SELECT CLAVE, VALOR, valoraux FROM ") + TablaConfiguracion() +
                                  QStringLiteral(" with(nolock) WHERE CLAVE IN (") + marcas + QLatin1Char(')'),
                              rs, valores);
        for (; !rs.Eof(); rs.MoveNext()) {
            // The first row of a key, as a query of that key alone reads it.
            const QString clave = ClaveComparable(Util().NoNulo(rs.Fields(QStringLiteral("Clave"))));
            if (!filas.contains(clave))
                filas.insert(clave, {true, Util().NoNulo(rs.Fields(QStringLiteral("Valor"))),
                                     Util().NoNulo(rs.Fields(QStringLiteral("ValorAux")))});
        }
        Datos().CerrarRecordset(rs);
    } catch (const runtime::ErrorSistema&) {
        return;  // each setting is read, and its failure told, on its own
    }
    // Every requested key gets an entry, a default-constructed Fila when it had no row, so a
    // missing key is answered from the cache rather than by a query of its own.
    for (const QString& c : claves) filas.insert(ClaveComparable(c), filas.value(ClaveComparable(c)));
    filas_ = std::move(filas);
}

// Restores the preload that was current when this one was built.
AjustesPrecargados::~AjustesPrecargados() { Precarga() = anterior_; }

std::optional<AjustesPrecargados::Fila> AjustesPrecargados::Buscar(const QString& clave) const {
    const auto it = filas_.constFind(ClaveComparable(clave));
    if (it == filas_.cend()) return std::nullopt;
    return *it;
}

void AjustesPrecargados::Olvidar(const QString& clave) { filas_.remove(ClaveComparable(clave)); }

// Shared table name; Leer and the preload set it to TA_CONFIGURACION when it is blank.
QString& TablaConfiguracion() {
    static QString tabla;
    return tabla;
}

// Empty text when not connected or when the read failed; a single blank when the key has no row.
QString Cfg(const QString& clave, QString& valorAux) {
    return CfgLeido(clave, valorAux).value_or(QString());
}

std::optional<QString> CfgLeido(const QString& clave, QString& valorAux) {
    if (!Datos().Conectado()) return std::nullopt;
    return Leer(Datos(), QStringLiteral("Cfg"), clave, valorAux);
}

// Goes straight to the statistics connection; a preload only serves reads of Datos.
QString CfgCV(const QString& clave, QString& valorAux) {
    return Leer(DatosEstadisticas(), QStringLiteral("CfgCV"), clave, valorAux).value_or(QString());
}

void GrabaDfg(const QString& clave, const QVariant& valor, const QString& valorAux,
              bool politicaNegocio, const QString& grupo, bool recortar) {
    Grabar(Datos(), clave, valor, valorAux, politicaNegocio, grupo, recortar);
}

void GrabaCfgCV(const QString& clave, const QVariant& valor, const QString& valorAux,
                bool politicaNegocio, const QString& grupo, bool recortar) {
    Grabar(DatosEstadisticas(), clave, valor, valorAux, politicaNegocio, grupo, recortar);
}

}  // namespace common
