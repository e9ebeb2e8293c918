/*
 * Wraps a single database connection: opening it with defaults, reopening it with the same
 * settings, and running statements and recordsets on it. conexion_ is the state every method
 * shares. Conectar or EstablecerConexion must set it first, or the accessors raise. Reads go
 * through ConexionAbierta, which also refuses a closed or lost connection, while EjecutarSQL only
 * checks that a connection exists. Parameters left unnamed are accepted for their signatures and
 * otherwise ignored.
 */
#include "components/AccesoDatos.h"

#include "platform/db/LiteralSql.h"
#include "platform/db/Motores.h"
#include "platform/runtime/ErrorSistema.h"
#include "platform/ui/MsgBox.h"

namespace components {

using namespace platform;

namespace {
// Tries USER, then LOGNAME, then the literal "usuario".
QString UsuarioDelSistema() {
    QString u = qEnvironmentVariable("USER");
    if (u.isEmpty()) u = qEnvironmentVariable("LOGNAME");
    return u.isEmpty() ? QStringLiteral("usuario") : u;
}

// Table and column names are spliced into the SQL text, so only letters, digits, '_' and '.' pass.
// "dbo.Clientes" is accepted, while blanks, quotes and brackets are refused.
bool EsIdentificador(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'))) return false;
    return true;
}
}  // namespace

QString AccesoDatos::Motor() const {
    // "oracle" in the connection text or the provider wins over what the open connection reports.
    if (textoConexion_.contains(QStringLiteral("oracle"), Qt::CaseInsensitive) ||
        proveedor_.contains(QStringLiteral("oracle"), Qt::CaseInsensitive))
        return QStringLiteral("Oracle");
    if (conexion_) return conexion_->Motor();
    return proveedor_;
}

bool AccesoDatos::Conectado() const {
    return conexion_ && conexion_->Abierta() && !conexion_->Perdida();
}

bool AccesoDatos::ConexionPerdida() const { return conexion_ && conexion_->Perdida(); }

void AccesoDatos::Reconectar() {
    if (!conexion_) runtime::Lanzar(runtime::Err::ObjetoNoEstablecido);
    // The old settings are read before the assignment below replaces and destroys the old
    // connection. If AbrirConexion raises, conexion_ is left unchanged.
    const db::Conexion& antes = *conexion_;
    std::unique_ptr<db::Conexion> nueva = db::AbrirConexion(
        {servidor_, base_, usuario_, password_, textoConexion_, antes.CommandTimeout()});
    nueva->SetDefaultDatabase(antes.DefaultDatabase().isEmpty() ? base_ : antes.DefaultDatabase());
    nueva->SetCommandTimeout(antes.CommandTimeout());
    nueva->SetIsolationLevel(antes.IsolationLevel());
    conexion_ = std::move(nueva);
}

void AccesoDatos::SetConectado(bool valor) {
    // Only disconnecting is handled; true does nothing, and reopening needs Conectar or
    // Reconectar.
    if (!valor && conexion_) conexion_->Close();
}

db::Conexion& AccesoDatos::Conexion() const {
    if (!conexion_) runtime::Lanzar(runtime::Err::ObjetoNoEstablecido);
    return *conexion_;
}

db::Conexion& AccesoDatos::ConexionAbierta() const {
    if (!conexion_ || !conexion_->Abierta() || conexion_->Perdida())
        runtime::Lanzar(runtime::Err::ObjetoCerrado);
    return *conexion_;
}

void AccesoDatos::Conectar(bool perfilIncompleto, long, const QString& textoConexion, bool, bool) {
    if (base_.trimmed().isEmpty()) base_ = QStringLiteral("GESTION");
    if (usuario_.trimmed().isEmpty()) usuario_ = UsuarioDelSistema();
    textoConexion_ = textoConexion;
    if (conexion_) conexion_->Close();
    // Taken from the previous connection before reset() destroys it, and 30 when there was none.
    const long espera = conexion_ ? conexion_->CommandTimeout() : 30;
    conexion_.reset();
    try {
        conexion_ = db::AbrirConexion({servidor_, base_, usuario_, password_, textoConexion, espera});
        conexion_->SetDefaultDatabase(base_);
    } catch (const runtime::ErrorSistema& e) {
        // A failure leaves no connection and shows a dialog instead of raising, so callers learn
        // of it through Conectado().
        conexion_.reset();
        QString texto = QStringLiteral("No se pudo conectar con la base de datos %1.\r\n\r\n%2")
                            .arg(base_, e.Descripcion);
        if (perfilIncompleto && !servidor_.trimmed().isEmpty())
            texto += QStringLiteral("\r\n\r\nEl perfil de conexión no indica el usuario.");
        ui::MsgBox(texto, ui::Estilo::OKOnly + ui::Estilo::Critical,
                   QStringLiteral("Conexión a la base de datos"));
    }
}

void AccesoDatos::AbrirRecordset(const QString& sql, db::Recordset& rs, db::Conexion* conexion,
                                 int tipoCursor, int tipoBloqueo, int, bool) {
    // An explicit conexion is used as given, without the open-and-not-lost check.
    db::Conexion& c = conexion ? *conexion : ConexionAbierta();
    rs.Open(sql, c, tipoCursor, tipoBloqueo);
}

bool AccesoDatos::BuscarRegistro(const QString& tabla, const db::Valor& valor, const QString& columna,
                                 db::Recordset& rs, int, const QString&, bool) {
    if (!EsIdentificador(tabla) || !EsIdentificador(columna)) runtime::Lanzar(runtime::Err::ArgumentoNoValido);
    // The value goes as the '?' parameter and is never spliced into the text.
    rs.Open(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(tabla, columna), ConexionAbierta(),
            db::Cursores::ForwardOnly, db::Bloqueos::ReadOnly, {valor});
    return !rs.Eof();
}

bool AccesoDatos::ExisteRegistro(const QString& tabla, const db::Valor& valor, const QString& columna) {
    if (!EsIdentificador(tabla) || !EsIdentificador(columna)) runtime::Lanzar(runtime::Err::ArgumentoNoValido);
    db::Recordset rs;
    rs.Open(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(tabla, columna), ConexionAbierta(),
            db::Cursores::ForwardOnly, db::Bloqueos::ReadOnly, {valor});
    return !rs.Eof();
}

void AccesoDatos::AbrirConsulta(const QString& sql, db::Recordset& rs, const QList<db::Valor>& parametros) {
    rs.Open(sql, ConexionAbierta(), db::Cursores::ForwardOnly, db::Bloqueos::ReadOnly, parametros);
}

void AccesoDatos::EjecutarSQL(const QString& sql, long) {
    // Checks only that a connection exists, not that it is open.
    if (!conexion_) runtime::Lanzar(runtime::Err::ObjetoCerrado);
    conexion_->Ejecutar(sql);
}

void AccesoDatos::EjecutarSQL(const QString& sql, const QList<db::Valor>& parametros) {
    if (!conexion_) runtime::Lanzar(runtime::Err::ObjetoCerrado);
    conexion_->EjecutarConParametros(sql, parametros);
}

void AccesoDatos::CerrarRecordset(db::Recordset& rs) { rs.Close(); }

QString AccesoDatos::ValorSQL(const db::Valor& valor, const QString& marcador) const {
    if (db::EsNulo(valor)) return QStringLiteral("Null");
    const QString texto = valor.toString();
    // Text and dates are quoted; anything else that is not a plain number
    // is quoted too, so it cannot change the statement.
    if (marcador != QLatin1String("'") && marcador != QLatin1String("#")) {
        if (texto.trimmed().isEmpty()) return QStringLiteral("Null");
        bool numero = false;
        texto.trimmed().toDouble(&numero);
        if (numero) return texto.trimmed();
    }
    return db::LiteralTexto(texto);
}

void AccesoDatos::EstablecerConexion(std::unique_ptr<db::Conexion> conexion) {
    conexion_ = std::move(conexion);
}

}  // namespace components
