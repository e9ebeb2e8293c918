#include "platform/db/ConexionOdbc.h"

#include "platform/db/CursorOdbc.h"
#include "platform/db/DialectoSqlServer.h"
#include "platform/db/ErroresMariaDb.h"
#include "platform/db/FallosServidor.h"
#include "platform/db/LexicoSql.h"
#include "platform/db/RecorteTextos.h"
#include "platform/db/ValoresOdbc.h"
#include "platform/runtime/ErrorSistema.h"

namespace platform::db {

using odbc::Bien;
using odbc::Manejador;

namespace {
constexpr SQLULEN EsperaConexion = 15;
// Statements kept prepared per connection; others are prepared each time.
constexpr std::size_t TamanoPreparadas = 64;
// Texts whose translation is kept; past that the memory starts again.
constexpr qsizetype TamanoTextos = 256;

// A statement of comments alone sends nothing.
bool SoloComentarios(const QString& s) {
    for (const auto& t : lexico::Lexico(s))
        if (t.tipo != lexico::Tipo::Espacio && t.tipo != lexico::Tipo::Comentario &&
            t.tipo != lexico::Tipo::Salto)
            return false;
    return true;
}

// The catalogue query of each server: name, size, identity, key.
const char* ConsultaCatalogo(ConexionOdbc::Dialecto d) {
    if (d == ConexionOdbc::Dialecto::MariaDb)
        return "SELECT COLUMN_NAME, CASE WHEN CHARACTER_MAXIMUM_LENGTH > 65535 THEN 0 "
               "ELSE COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) END, "
               "CASE WHEN EXTRA LIKE '%auto_increment%' THEN 1 ELSE 0 END, "
               "CASE WHEN COLUMN_KEY = 'PRI' THEN 1 ELSE 0 END "
               "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?";
    return "SELECT c.name, CASE WHEN t.name IN ('char','varchar','nchar','nvarchar') AND c.max_length > 0 "
           "THEN CASE WHEN t.name LIKE 'n%' THEN c.max_length / 2 ELSE c.max_length END ELSE 0 END, "
           "CAST(c.is_identity AS int), CASE WHEN EXISTS (SELECT 1 FROM sys.index_columns ic "
           "JOIN sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id "
           "WHERE i.is_primary_key = 1 AND ic.object_id = c.object_id AND ic.column_id = c.column_id) "
           "THEN 1 ELSE 0 END FROM sys.columns c JOIN sys.types t ON t.user_type_id = c.system_type_id "
           "WHERE c.object_id = OBJECT_ID(?)";
}
}  // namespace

ConexionOdbc::ConexionOdbc(const QString& cadena, const QString& nombre, long tiempoEspera,
                           const QString& siNoResponde) {
    tiempoEspera_ = tiempoEspera;
    Manejador dbc(SQL_HANDLE_DBC, odbc::Entorno().get());
    SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(EsperaConexion), 0);
    // The MariaDB and MySQL drivers would reconnect by themselves into a
    // new session without the settings below; a lost connection must reach
    // the program instead. The keyword is theirs: other drivers ignore it,
    // and a data source's own option gives way to the string's.
    QString texto = cadena.trimmed();
    if (!texto.isEmpty() && !texto.endsWith(QLatin1Char(';'))) texto += QLatin1Char(';');
    texto += QStringLiteral("AUTO_RECONNECT=0;");
    const SQLRETURN rc = SQLDriverConnectW(dbc.get(), nullptr, odbc::W(texto), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
    if (!Bien(rc)) {
        const auto diagnosticos = odbc::Diagnosticos(dbc);
        // FreeTDS puts the real reason ("Unknown host machine name") second.
        QStringList motivos;
        for (const auto& d : diagnosticos)
            if (!d.mensaje.isEmpty() && !motivos.contains(d.mensaje)) motivos << d.mensaje;
        const QString motivo = motivos.isEmpty()
                                   ? QStringLiteral("el controlador ODBC no dio el motivo")
                                   : motivos.join(QStringLiteral("; "));
        runtime::Lanzar(
            runtime::Err::ErrorNoEspecificado,
            !siNoResponde.isEmpty() && odbc::SinRespuestaDelServidor(diagnosticos)
                ? QStringLiteral("No se pudo conectar con el servidor %1: %2 (%3)")
                      .arg(nombre, siNoResponde, motivo)
                : QStringLiteral("No se pudo conectar con el servidor %1: %2").arg(nombre, motivo));
    }
    SQLWCHAR dbms[128] = {};
    SQLSMALLINT largo = 0;
    SQLGetInfoW(dbc.get(), SQL_DBMS_NAME, dbms, sizeof dbms, &largo);
    motor_ = odbc::DeW(
        dbms, std::min<qsizetype>(largo / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), 127));
    if (motor_.contains(QStringLiteral("SQL Server"), Qt::CaseInsensitive)) dialecto_ = Dialecto::SqlServer;
    else if (motor_.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive) ||
             motor_.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive))
        dialecto_ = Dialecto::MariaDb;
    SQLWCHAR controlador[128] = {};
    largo = 0;
    SQLGetInfoW(dbc.get(), SQL_DRIVER_NAME, controlador, sizeof controlador, &largo);
    controladorMariaDb_ =
        odbc::DeW(controlador, std::min<qsizetype>(largo / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), 127))
            .contains(QStringLiteral("maodbc"), Qt::CaseInsensitive);
    dbc_ = std::move(dbc);
    if (dialecto_ == Dialecto::MariaDb) AjustarSesionMariaDb(nombre);
}

ConexionOdbc::~ConexionOdbc() { Close(); }

void ConexionOdbc::AjustarSesionMariaDb(const QString& nombre) {
    // Names in double quotes, as SQL Server reads them; a backslash in a
    // literal (a Windows path in a mail) is an ordinary character. Without
    // them the program's statements would mean something else, so a session
    // that does not take them is refused, never used.
    const QStringList necesarios{QStringLiteral("ANSI_QUOTES"),
                                 QStringLiteral("NO_BACKSLASH_ESCAPES")};
    errores_.Clear();
    QStringList modo;
    if (EjecutarUna(QStringLiteral(
            "SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES,NO_BACKSLASH_ESCAPES')"))) {
        Manejador h = NuevaSentencia();
        QString sql = QStringLiteral("SELECT @@SESSION.sql_mode, @@SESSION.character_set_client, "
                                     "@@SESSION.character_set_connection, @@SESSION.character_set_results");
        QStringList columnas;
        QList<QList<Valor>> filas;
        if (Bien(SQLExecDirectW(h.get(), odbc::W(sql), SQL_NTS)) &&
            Bien(odbc::LeerResultado(h, textos_, columnas, filas)) && !filas.isEmpty()) {
            const QList<Valor>& fila = filas.first();
            modo = fila.value(0).toString().split(QLatin1Char(','));
            // MariaDB's own driver copies UTF-8 bytes as they are when the
            // session is utf8mb4 both ways; converting UTF-16 instead opens
            // a converter for every value. A data source that names another
            // character set keeps the conversion.
            bool utf8mb4 = controladorMariaDb_;
            for (int i = 1; i <= 3; ++i)
                utf8mb4 = utf8mb4 && fila.value(i).toString().compare(QStringLiteral("utf8mb4"), Qt::CaseInsensitive) == 0;
            if (utf8mb4) textos_ = odbc::Textos::Utf8;
        } else {
            AgregarDiagnosticos(h);
        }
    }
    bool tiene = true;
    for (const QString& n : necesarios) tiene = tiene && modo.contains(n, Qt::CaseInsensitive);
    if (tiene) {
        errores_.Clear();
        return;
    }
    const QString motivo =
        !errores_.Vacia()
            ? errores_.Item(0).Description
            : QStringLiteral("la sesión quedó con sql_mode = %1").arg(modo.join(QLatin1Char(',')));
    errores_.Clear();
    Close();
    runtime::Lanzar(
        runtime::Err::ErrorNoEspecificado,
        QStringLiteral(
            "No se pudo conectar con el servidor %1: la sesión no acepta los ajustes que "
            "el programa necesita (sql_mode con %2): %3")
            .arg(nombre, necesarios.join(QStringLiteral(" y ")), motivo));
}

void ConexionOdbc::Close() {
    tablas_.clear();
    preparadas_.clear();
    OlvidarTextos();
    dbc_.Liberar();
}

void ConexionOdbc::OlvidarTextos() {
    partidas_.clear();
    listos_.clear();
}

void ConexionOdbc::ExigirAbierta() const {
    if (!dbc_) runtime::Lanzar(runtime::Err::ObjetoCerrado);
    // A handle on a broken link is never used again: each use would wait for
    // the driver to fail once more.
    if (perdida_)
        runtime::Lanzar(
            runtime::Err::ObjetoCerrado,
            QStringLiteral("Se perdió la conexión con el servidor de base de datos (%1).")
                .arg(motor_));
}

void ConexionOdbc::SetCommandTimeout(long segundos) { Conexion::SetCommandTimeout(segundos); }

void ConexionOdbc::SetIsolationLevel(long nivel) {
    Conexion::SetIsolationLevel(nivel);
    if (!dbc_) return;
    SQLULEN odbc = SQL_TXN_READ_COMMITTED;
    if (nivel == Aislamiento::LecturaNoConfirmada || nivel == Aislamiento::Caos) odbc = SQL_TXN_READ_UNCOMMITTED;
    else if (nivel == Aislamiento::LecturaRepetible) odbc = SQL_TXN_REPEATABLE_READ;
    else if (nivel == Aislamiento::Serializable) odbc = SQL_TXN_SERIALIZABLE;
    SQLSetConnectAttr(dbc_.get(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(odbc), 0);
}

void ConexionOdbc::SetDefaultDatabase(const QString& base) {
    ExigirAbierta();
    if (!base.isEmpty() && dialecto_ != Dialecto::Otro) {
        QString nombre = base;
        if (!Bien(SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_CURRENT_CATALOG, odbc::W(nombre), SQL_NTS))) {
            errores_.Clear();
            AgregarDiagnosticos(dbc_);
            if (errores_.Vacia()) errores_.Agregar({runtime::Err::ErrorNoEspecificado, base});
            LanzarPrimero();
        }
        tablas_.clear();
        // Their table names were resolved in the previous database.
        preparadas_.clear();
        OlvidarTextos();
    }
    Conexion::SetDefaultDatabase(base);
}

void ConexionOdbc::SetDialectoPropio(bool propio) {
    ExigirAbierta();
    if (propio != dialectoPropio_ && dialecto_ == Dialecto::MariaDb) {
        // The program's quoting and backslash rules are for its own dialect;
        // the server's own client reads a file in the server's settings.
        errores_.Clear();
        const bool hecho =
            EjecutarUna(propio ? QStringLiteral("SET @recepcion_sql_mode = @@SESSION.sql_mode, "
                                                "SESSION sql_mode = @@GLOBAL.sql_mode")
                               : QStringLiteral("SET SESSION sql_mode = @recepcion_sql_mode"));
        if (!hecho) LanzarPrimero();
    }
    if (propio != dialectoPropio_) OlvidarTextos();
    Conexion::SetDialectoPropio(propio);
}

ErrorBaseDatos ConexionOdbc::Traducir(const odbc::Diagnostico& d) const {
    if (dialecto_ == Dialecto::MariaDb) return ErrorMariaDb(d.nativo, d.mensaje);
    return {d.nativo, d.mensaje};
}

void ConexionOdbc::Anotar(const odbc::Diagnostico& d) {
    if (EnlacePerdido(d.estado, d.nativo)) MarcarPerdida();
    errores_.Agregar(Traducir(d));
}

void ConexionOdbc::AgregarDiagnosticos(const Manejador& h) {
    for (const auto& d : odbc::Diagnosticos(h)) Anotar(d);
}

void ConexionOdbc::LanzarPrimero() {
    const ErrorBaseDatos e = errores_.Vacia() ? ErrorBaseDatos{} : errores_.Item(0);
    runtime::Lanzar(e.Number, e.Description, motor_);
}

Manejador ConexionOdbc::NuevaSentencia() {
    Manejador h;
    try {
        h = Manejador(SQL_HANDLE_STMT, dbc_.get());
    } catch (const runtime::ErrorSistema& e) {
        // The driver gives no statement on this connection any more (its
        // link broke earlier): said as such, with the driver's reason.
        MarcarPerdida();
        errores_.Clear();
        AgregarDiagnosticos(dbc_);
        if (errores_.Vacia()) errores_.Agregar({0, e.Descripcion});
        LanzarPrimero();
    }
    const SQLULEN segundos = tiempoEspera_ > 0 ? static_cast<SQLULEN>(tiempoEspera_) : 0;
    SQLSetStmtAttr(h.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(segundos), 0);
    return h;
}

bool ConexionOdbc::EjecutarUna(const QString& sql) {
    // Nothing more goes to a broken link; the collection already says why.
    if (perdida_) return false;
    Manejador h;
    try {
        h = NuevaSentencia();
    } catch (const runtime::ErrorSistema&) {
        return false;
    }
    QString texto = sql;
    return Resultados(h, SQLExecDirectW(h.get(), odbc::W(texto), SQL_NTS));
}

bool ConexionOdbc::Resultados(const Manejador& h, SQLRETURN rc) {
    bool bien = true;
    // A batch gives one result per statement; each may carry its error.
    for (int vueltas = 0; rc != SQL_NO_DATA && rc != SQL_INVALID_HANDLE && vueltas < 100000; ++vueltas) {
        SQLLEN filas = -1;
        if (Bien(rc) && Bien(SQLRowCount(h.get(), &filas)) && filas > 0) filasAfectadas_ += filas;
        if (rc == SQL_ERROR) {
            bien = false;
            const auto d = odbc::Diagnosticos(h);
            for (const auto& x : d) Anotar(x);
            // The link is gone: nothing more will come.
            if (d.isEmpty() || perdida_) break;
        }
        rc = SQLMoreResults(h.get());
    }
    return bien;
}

ConexionOdbc::Prestada ConexionOdbc::Preparar(const QString& sql) {
    const auto devolver = [](std::shared_ptr<Preparada> p) {
        return [p = std::move(p)](Manejador* h) {
            SQLFreeStmt(h->get(), SQL_CLOSE);
            p->enUso = false;
        };
    };
    const auto it = preparadas_.find(sql);
    if (it != preparadas_.end() && !it->second->enUso) {
        Preparada& p = *it->second;
        p.enUso = true;
        const SQLULEN segundos = tiempoEspera_ > 0 ? static_cast<SQLULEN>(tiempoEspera_) : 0;
        SQLSetStmtAttr(p.h.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(segundos),
                       0);
        return Prestada(&p.h, devolver(it->second));
    }
    Manejador h = NuevaSentencia();
    QString texto = sql;
    if (!Bien(SQLPrepareW(h.get(), odbc::W(texto), SQL_NTS))) {
        AgregarDiagnosticos(h);
        if (errores_.Vacia())
            errores_.Agregar({runtime::Err::ErrorNoEspecificado, QStringLiteral("Error de ODBC.")});
        LanzarPrimero();
    }
    if (it == preparadas_.end() && preparadas_.size() < TamanoPreparadas) {
        auto p = std::make_shared<Preparada>(Preparada{std::move(h), true});
        preparadas_.emplace(sql, p);
        return Prestada(&p->h, devolver(p));
    }
    return Prestada(new Manejador(std::move(h)), [](Manejador* m) { delete m; });
}

TamanoColumna ConexionOdbc::Tamanos() {
    return [this](const QString& tabla, const QString& columna) {
        return InfoTabla(tabla).tamanos.value(columna.toLower(), 0);
    };
}

QString ConexionOdbc::Recortada(const QString& sentencia) {
    if (dialecto_ == Dialecto::Otro) return sentencia;
    return RecortarLiterales(sentencia, Tamanos());
}

QStringList ConexionOdbc::Partir(const QString& lote) {
    if (dialectoPropio_ || dialecto_ != Dialecto::MariaDb)
        return lote.trimmed().isEmpty() ? QStringList() : QStringList{lote};
    const auto it = partidas_.constFind(lote);
    if (it != partidas_.cend()) return *it;
    if (partidas_.size() >= TamanoTextos) partidas_.clear();
    return *partidas_.insert(lote, TraducirLote(lote, Destino::MariaDb));
}

ConexionOdbc::TextoListo ConexionOdbc::Listo(const QString& sql) {
    const auto it = listos_.constFind(sql);
    if (it != listos_.cend()) return *it;
    TextoListo t;
    t.sentencia = sql;
    if (dialecto_ == Dialecto::MariaDb) {
        const QStringList partes = Partir(sql);
        t.lote = partes.size() != 1;
        if (!t.lote) {
            t.error = ProcedimientoInexistente(partes.first());
            t.sentencia = partes.first();
        }
    }
    // Kept only once every table it writes is known: one not there yet is
    // asked about again next time.
    bool conocidas = true;
    if (!t.lote && !t.error && dialecto_ != Dialecto::Otro) {
        const TamanoColumna tamanos = Tamanos();
        const TamanoColumna tamano = [&](const QString& tabla, const QString& columna) {
            const long n = tamanos(tabla, columna);
            conocidas = conocidas && tablas_.contains(NombreSimple(tabla).toLower());
            return n;
        };
        t.sentencia = RecortarLiterales(t.sentencia, tamano);
        t.limites = LimitesParametros(t.sentencia, tamano);
    }
    if (!conocidas) return t;
    if (listos_.size() >= TamanoTextos) listos_.clear();
    return *listos_.insert(sql, t);
}

void ConexionOdbc::Ejecutar(const QString& sql) {
    ExigirAbierta();
    errores_.Clear();
    filasAfectadas_ = 0;
    if (dialectoPropio_) {
        if (!SoloComentarios(sql)) EjecutarUna(sql);
        return;
    }
    if (dialecto_ != Dialecto::MariaDb) {
        // The server runs the batch itself; only over-long texts are changed.
        const QStringList partes = dialecto_ == Dialecto::SqlServer ? DividirLote(sql) : Partir(sql);
        QStringList cortadas;
        bool cambio = false;
        for (const QString& s : partes) {
            cortadas << Recortada(s);
            cambio = cambio || cortadas.last() != s;
        }
        if (!partes.isEmpty()) EjecutarUna(cambio ? cortadas.join(QStringLiteral("\r\n")) : sql);
        return;
    }
    for (const QString& s : Partir(sql)) {
        if (SoloComentarios(s)) continue;
        // The SQL Server procedures the program calls do not exist here.
        if (const auto error = ProcedimientoInexistente(s)) {
            errores_.Agregar(*error);
            continue;
        }
        EjecutarUna(Recortada(s));
    }
}

ConexionOdbc::Prestada ConexionOdbc::Correr(const QString& sql, const QList<Valor>& parametros) {
    ExigirAbierta();
    Prestada h = Preparar(sql);
    odbc::Parametros enlazados(textos_);
    SQLRETURN rc = enlazados.Enlazar(*h, parametros);
    if (Bien(rc)) rc = SQLExecute(h->get());
    if (!Bien(rc) && rc != SQL_NO_DATA) {
        AgregarDiagnosticos(*h);
        if (errores_.Vacia()) errores_.Agregar({runtime::Err::ErrorNoEspecificado, QStringLiteral("Error de ODBC.")});
        Olvidar(sql);
        LanzarPrimero();
    }
    // The values went with the execution; their buffers go with this call.
    SQLFreeStmt(h->get(), SQL_RESET_PARAMS);
    return h;
}

void ConexionOdbc::EjecutarConParametros(const QString& sql, const QList<Valor>& parametros) {
    ExigirAbierta();
    errores_.Clear();
    filasAfectadas_ = 0;
    const TextoListo listo = Listo(sql);
    if (listo.lote)
        runtime::Lanzar(runtime::Err::ComandoNoValido,
                        QStringLiteral("Una sentencia con parámetros va sola, no en un lote."));
    if (listo.error) {
        errores_.Agregar(*listo.error);
        return;
    }
    const QString& sentencia = listo.sentencia;
    // A text longer than its column is cut as a literal would be.
    const QList<Valor> valores = AplicarLimites(parametros, listo.limites);
    Prestada h;
    try {
        h = Preparar(sentencia);
    } catch (const runtime::ErrorSistema&) {
        // The server's refusal stays in the collection, as Ejecutar leaves
        // it; a handle the driver could not give goes up as Ejecutar's does.
        if (errores_.Vacia()) throw;
        return;
    }
    odbc::Parametros enlazados(textos_);
    SQLRETURN rc = enlazados.Enlazar(*h, valores);
    bool bien = false;
    if (Bien(rc))
        bien = Resultados(*h, SQLExecute(h->get()));
    else
        AgregarDiagnosticos(*h);
    SQLFreeStmt(h->get(), SQL_RESET_PARAMS);
    if (!bien) Olvidar(sentencia);
}

const ConexionOdbc::Tabla& ConexionOdbc::InfoTabla(const QString& nombre) {
    const QString clave = NombreSimple(nombre).toLower();
    auto it = tablas_.constFind(clave);
    if (it != tablas_.cend()) return *it;
    static const Tabla vacia;
    if (dialecto_ == Dialecto::Otro || !dbc_ || perdida_) return vacia;
    Tabla t;
    QString primaria;
    int primarias = 0;
    try {
        // Its own handle and collection: the caller's errors stay as they are.
        const Errores guardados = errores_;
        Manejador h = NuevaSentencia();
        odbc::Parametros p(textos_);
        QString sql = QString::fromLatin1(ConsultaCatalogo(dialecto_));
        QStringList columnas;
        QList<QList<Valor>> filas;
        QList<odbc::Diagnostico> enlace;  // what the catalogue met of a broken link
        if (Bien(p.Enlazar(h, {NombreSimple(nombre)}))) {
            if (Bien(SQLExecDirectW(h.get(), odbc::W(sql), SQL_NTS)))
                odbc::LeerResultado(h, textos_, columnas, filas);
            else
                for (const auto& d : odbc::Diagnosticos(h))
                    if (EnlacePerdido(d.estado, d.nativo)) enlace << d;
        }
        errores_ = guardados;
        // The caller's statement will not run: it is told why.
        for (const auto& d : enlace) Anotar(d);
        for (const auto& f : filas) {
            const QString columna = f.value(0).toString();
            t.tamanos.insert(columna.toLower(), f.value(1).toLongLong());
            if (f.value(2).toLongLong() != 0) {
                t.clave = columna;
                t.identidad = true;
            }
            if (f.value(3).toLongLong() != 0) {
                primaria = columna;
                ++primarias;
            }
        }
        if (filas.isEmpty()) return vacia;  // not there (yet): asked again next time
    } catch (const runtime::ErrorSistema&) {
        return vacia;
    }
    if (t.clave.isEmpty() && primarias == 1) t.clave = primaria;
    return *tablas_.insert(clave, t);
}

std::unique_ptr<Cursor> ConexionOdbc::AbrirCursor(const QString& sql, const QList<Valor>& parametros,
                                                  bool actualizable) {
    ExigirAbierta();
    errores_.Clear();
    const QStringList partes = Partir(sql);
    if (partes.isEmpty()) runtime::Lanzar(runtime::Err::ComandoNoValido, QStringLiteral("La consulta está vacía."));
    for (qsizetype i = 0; i + 1 < partes.size(); ++i) Ejecutar(partes[i]);
    return CursorOdbc::Abrir(*this, partes.last(), parametros, actualizable);
}

}  // namespace platform::db
