/*
 * Loads the program's global settings and screen colours at start-up from the settings table and
 * from the logged-in user's row. First an AjustesPrecargados held in precarga fetches the whole
 * key list in one query, so each later Leer is answered from that cache until the function returns
 * and the cache is unregistered. Every assignment is its own step under a handler that ignores
 * errors, so a read or conversion that fails leaves only that setting as it was and the load goes
 * on. Small rule helpers turn the stored texts into flags, integers, colours and numbers.
 */
#include "common/CargarConfiguracion.h"

#include "platform/runtime/Texto.h"
#include "common/AjustesGlobales.h"
#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "platform/db/LiteralSql.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Conversion.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/Pasos.h"

#include <QStringList>
#include <QTime>

#include <cstdlib>
#include <optional>

namespace common {

using namespace platform;

namespace {

// The product's sales programs, which keep their own number of decimals.
const QStringList& ProgramasDeVentas() {
    // Compared without regard to case with the running executable's name in the
    // CantidadDecimalesVentas step.
    static const QStringList nombres{
        QStringLiteral("VENTAS"),       QStringLiteral("FACTURACION"), QStringLiteral("PUNTODEVENTA"),
        QStringLiteral("MOSTRADOR"),    QStringLiteral("PRESUPUESTOS"), QStringLiteral("PEDIDOS"),
        QStringLiteral("REMITOS"),      QStringLiteral("CAJAVENTAS"),  QStringLiteral("VENTASMOVIL")};
    return nombres;
}

// Reads one key through Cfg and drops its auxiliary value. It yields an empty text when there is
// no connection or the read failed, and a single blank when the key has no row.
QString Leer(const char* clave) {
    QString aux;
    return Cfg(QString::fromLatin1(clave), aux);
}

bool Igual(const QString& a, const char* b) { return platform::runtime::IgualSinCaso(a, b); }

// Rule kinds of the settings table.
bool BanderaSi(const QString& valor) { return Igual(valor, "SI"); }
// True unless the trimmed value is NO, so a missing key, read as a single blank, counts as on.
bool BanderaNoNo(const QString& valor) { return !Igual(valor.trimmed(), "NO"); }
// Unlike BanderaNoNo, a blank or missing key is off, and any other value but NO is on. The key is
// read twice; during the load the preloaded cache answers both reads without a second query.
bool BanderaPuestaNoNo(const char* clave) {
    if (Leer(clave).trimmed().isEmpty()) return false;
    return !Igual(Leer(clave), "NO");
}

// Numeric rules. A conversion that raises an error leaves its setting as it was, because each
// assignment is a separate ignored step.
std::int16_t ReglaEntero(const QString& valor) { return runtime::CInt(runtime::Val(valor)); }
std::int32_t ReglaColor(const QString& valor) { return runtime::CLng(Util().ValorNumero(valor)); }
double ReglaNumero(const QString& valor) { return Util().ValorNumero(valor); }

// A field value taken as true/false; Null and texts that are not a flag
// fail, so the setting keeps what it had.
bool ComoBooleano(const db::Valor& valor) {
    // Null is an error rather than false, so a Null VerProforma leaves UsaFacturaProforma as it
    // was.
    if (db::EsNulo(valor)) runtime::Lanzar(runtime::Err::UsoNoValidoDeNull);
    if (valor.typeId() == QMetaType::Bool) return valor.toBool();
    const QString t = valor.toString().trimmed();
    if (Igual(t, "True") || Igual(t, "Verdadero")) return true;
    if (Igual(t, "False") || Igual(t, "Falso")) return false;
    // Other texts must be numbers. For example "-1" gives true, "0" gives false, and "abc" raises
    // TiposNoCoinciden.
    bool esNumero = false;
    const double n = t.toDouble(&esNumero);
    if (!esNumero) runtime::Lanzar(runtime::Err::TiposNoCoinciden);
    return n != 0.0;
}


// Every key the load reads, asked for in one query.
QStringList ClavesDeLaCarga() {
    // Every key the load reads should be in this list; a key missing here is not in the cache and
    // costs a query of its own. Spellings such as UsaMultilesMonedas must match the reads exactly,
    // although case does not matter.
    static const char* const claves[] = {
        "MostrarStockenConsultas", "TituloClientes", "TituloProveedores", "EXIGECLAVECONSULTALIKEARTICULOS",
        "UsaConsultaLike", "CantidadDecimales", "SS_CONFIDENCIALIDAD", "CantidadDecimalesVentas",
        "UsaMultilesMonedas", "UsaFacturaProforma", "USACCOSTO", "USA_STK_STOCK_UDKG", "UNIDADDEMEDIDA_M3",
        "UNIDADDEMEDIDA_BL", "UNIDADDEMEDIDA_KG", "PERIODO", "RazonSocialPorUneg", "VALIDACODIGOBARRA",
        "CFondo", "CLetra", "ModuloOrdenDeTrabajo", "V_ModificaCPrecio", "C_ModificaCPrecio", "MADERERA",
        "MAD_TIRAS", "MAD_P2", "MAD_ML", "MAD_M2", "MAD_HOJAS", "MAD_ML_P2", "MAD_M2_P2", "MAD_ML_M2",
        "CuentaCtroDist", "MaxDto", "MaxDtoProforma", "PideClave_StockNeg", "PideClave_MarkUpBase",
        "PideClave_LimiteCredito", "SS_BloqueoActivo", "UTILIZARFECHADIA", "AsignacionAutomaticaDeLoteING",
        "CONDIVAEMPRESA", "CONDIVA", "Top_Default"};
    QStringList lista;
    for (const char* c : claves) lista << QString::fromLatin1(c);
    return lista;
}

}  // namespace

// rutaAplicacion is only read, to build the task document's path. Nothing is inserted between the
// two parts, so the path needs its trailing separator.
void CargarConfiguracion(QString& rutaAplicacion) {
    AjustesGlobales& a = Ajustes();
    auto& ctx = Contexto();
    db::Recordset usuario;  // released when the procedure ends
    const runtime::Manejador ignorar = runtime::IgnorarErrores();
    // The settings below come from one query, not one each: a start-up every
    // minute reads them all, and on a server each is a round trip.
    std::optional<AjustesPrecargados> precarga;

    // Order matters. The table name is set before the preload, whose constructor queries that
    // table, and the preload is built before any Leer. The user's VerProforma can only narrow
    // UsaFacturaProforma. The defaults for UnidadNegocio, ColorFondo, CondIvaEmpresa and
    // TopDefault apply only after their reads left them empty or zero, and CONDIVA is tried only
    // when CONDIVAEMPRESA gives 0.
    runtime::EjecutarPasos(ignorar, {
        [&] { std::srand(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay())); },
        // Rows 1 to 9.
        [&] { TablaConfiguracion() = QStringLiteral("ta_configuracion"); },
        [&] { precarga.emplace(ClavesDeLaCarga()); },
        [&] { a.MostrarStockEnConsultas = BanderaSi(Util().NoNulo(Leer("MostrarStockenConsultas"))); },
        [&] { a.TituloClientes = Leer("TituloClientes").trimmed(); },
        [&] { a.TituloProveedores = Leer("TituloProveedores").trimmed(); },
        [&] { a.ArchivoDocTareas = rutaAplicacion + QStringLiteral("CVDOCTareas.crv"); },
        [&] { a.ExigeClaveConsultaLikeArticulos = BanderaSi(Leer("EXIGECLAVECONSULTALIKEARTICULOS")); },
        [&] { a.UsaConsultaLike = BanderaSi(Leer("UsaConsultaLike")); },
        [&] { a.CantidadDecimales = Leer("CantidadDecimales"); },
        [&] { a.Confidencialidad = BanderaSi(Leer("SS_CONFIDENCIALIDAD")); },
        // Row 10: only the sales programs; this program is not one of them.
        [&] {
            // Replaces the general CantidadDecimales only in the listed sales executables, and
            // only when the sales value is positive. A value such as 0 keeps the general one.
            if (ProgramasDeVentas().contains(runtime::NombreEjecutable(), Qt::CaseInsensitive) &&
                runtime::Val(Leer("CantidadDecimalesVentas")) > 0)
                a.CantidadDecimales = Leer("CantidadDecimalesVentas");
        },
        // Rows 11 to 14.
        [&] { a.UsaMultiplesMonedas = BanderaSi(Leer("UsaMultilesMonedas")); },
        [&] { a.UsaFacturaProforma = BanderaSi(Leer("UsaFacturaProforma")); },
        [&] { a.UsaCCosto = BanderaSi(Leer("USACCOSTO")); },
        [&] { a.UsaStockUdKg = BanderaSi(Leer("USA_STK_STOCK_UDKG")); },
        // Rows 15 and 16, from the user's row.
        [&] {
            // LiteralTexto quotes the user name as a SQL text literal, so an apostrophe in it does
            // not change the statement.
            Datos().AbrirRecordset(QStringLiteral("Select * from ta_usuarios  with(nolock)  where Nombre = ") +
                                       db::LiteralTexto(ctx.UsuarioLogeado),
                                   usuario);
        },
        [&] {
            // With no row for the user, UnidadNegocio and UsaFacturaProforma keep what they had,
            // and the next step gives UnidadNegocio its default if it is empty.
            if (usuario.Eof()) return;
            // These are nested so each of the two reads can fail on its own without skipping the
            // other.
            runtime::EjecutarPasosAnidados(ignorar, {
                [&] { a.UnidadNegocio = Util().NoNulo(usuario.Fields(QStringLiteral("UNegocio"))); },
                [&] {
                    // This step can only turn the flag off: a user can lose proforma invoices the
                    // company enables, but never gain them where it does not.
                    if (a.UsaFacturaProforma)
                        a.UsaFacturaProforma = ComoBooleano(usuario.Fields(QStringLiteral("VerProforma")));
                },
            });
        },
        [&] { if (a.UnidadNegocio.isEmpty()) a.UnidadNegocio = QStringLiteral("   1"); },
        // Rows 17 to 48.
        [&] { a.UnidadMedidaM3 = Leer("UNIDADDEMEDIDA_M3").trimmed(); },
        [&] { a.UnidadMedidaBL = Leer("UNIDADDEMEDIDA_BL").trimmed(); },
        [&] { a.UnidadMedidaKG = Leer("UNIDADDEMEDIDA_KG").trimmed(); },
        [&] { a.Periodo = ReglaEntero(Leer("PERIODO")); },
        [&] { a.RazonSocialPorUneg = BanderaSi(Leer("RazonSocialPorUneg").trimmed()); },
        [&] { a.ValidaCodigoBarra = BanderaSi(Leer("VALIDACODIGOBARRA").trimmed()); },
        [&] { a.IndicadorCarga = true; },
        [&] { ctx.ColorFondo = ReglaColor(Leer("CFondo")); },
        [&] { if (ctx.ColorFondo == 0) ctx.ColorFondo = 16776960; },  // FFFF00
        [&] { ctx.ColorLetra = ReglaColor(Leer("CLetra")); },
        [&] { a.ModuloOrdenDeTrabajo = BanderaNoNo(Leer("ModuloOrdenDeTrabajo")); },
        [&] { a.VModificaCPrecio = BanderaPuestaNoNo("V_ModificaCPrecio"); },
        [&] { a.CModificaCPrecio = BanderaPuestaNoNo("C_ModificaCPrecio"); },
        [&] { a.Maderera = BanderaPuestaNoNo("MADERERA"); },
        [&] { a.MadTiras = Leer("MAD_TIRAS").trimmed(); },
        [&] { a.MadP2 = Leer("MAD_P2").trimmed(); },
        [&] { a.MadML = Leer("MAD_ML").trimmed(); },
        [&] { a.MadM2 = Leer("MAD_M2").trimmed(); },
        [&] { a.MadHojas = Leer("MAD_HOJAS").trimmed(); },
        [&] { a.MadMLP2 = Leer("MAD_ML_P2").trimmed(); },
        [&] { a.MadM2P2 = Leer("MAD_M2_P2").trimmed(); },
        [&] { a.MadMLM2 = Leer("MAD_ML_M2").trimmed(); },
        [&] { a.CuentaCtroDist = Leer("CuentaCtroDist").trimmed(); },
        [&] { a.MaxDto = ReglaNumero(Leer("MaxDto").trimmed()); },
        [&] { a.MaxDtoProforma = ReglaNumero(Leer("MaxDtoProforma").trimmed()); },
        [&] { a.PideClaveStockNeg = BanderaPuestaNoNo("PideClave_StockNeg"); },
        [&] { a.PideClaveMarkUpBase = BanderaPuestaNoNo("PideClave_MarkUpBase"); },
        [&] { a.PideClaveLimiteCredito = BanderaPuestaNoNo("PideClave_LimiteCredito"); },
        [&] { a.BloqueoActivo = BanderaSi(Leer("SS_BloqueoActivo")); },
        [&] { a.UtilizarFechaDia = BanderaSi(Leer("UTILIZARFECHADIA")); },
        [&] { a.AsignacionAutomaticaDeLoteING = BanderaSi(Leer("AsignacionAutomaticaDeLoteING")); },
        [&] { a.CondIvaEmpresa = ReglaEntero(Leer("CONDIVAEMPRESA")); },
        [&] { if (a.CondIvaEmpresa == 0) a.CondIvaEmpresa = ReglaEntero(Leer("CONDIVA")); },
        [&] { if (a.CondIvaEmpresa == 0) a.CondIvaEmpresa = 1; },
        [&] { a.TopDefault = Leer("Top_Default"); },
        [&] { if (a.TopDefault.trimmed().isEmpty()) a.TopDefault = QStringLiteral("1000"); },
    });
}

}  // namespace common
