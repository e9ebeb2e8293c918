/*
 * Serves query results over ODBC as cursors that read the whole result into memory when opened.
 * For an updatable cursor on a single-table SELECT whose table has a key in the connection's
 * InfoTabla, Abrir appends the key column to the select list and then strips it off again, keeping
 * one key per row. Siguiente walks the buffered rows and sets claveFila_, which Insertar and
 * Modificar use to write by key. Without a key, both fall back to the base Cursor, and string
 * values are trimmed to the table's column sizes before any write.
 */
#include "platform/db/CursorOdbc.h"

#include "platform/db/ConexionOdbc.h"
#include "platform/db/LexicoSql.h"
#include "platform/db/RecorteTextos.h"
#include "platform/db/ValoresOdbc.h"
#include "platform/runtime/ErrorSistema.h"

namespace platform::db {

using namespace lexico;

namespace {
const QString ColumnaClave = QStringLiteral("__clave__");

// Index of the FROM that ends the outer select list; -1 if none.
qsizetype FromExterior(const QList<Token>& t) {
    int nivel = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (EsSimbolo(t[i], '(')) ++nivel;
        else if (EsSimbolo(t[i], ')')) --nivel;
        else if (nivel == 0 && Es(t[i], "FROM")) return i;
    }
    return -1;
}

// Skips results without columns (a SET or an INSERT before the query).
SQLRETURN HastaFilas(const odbc::Manejador& h) {
    // A result with no columns is passed over with SQLMoreResults until one has columns.
    // SQL_NO_DATA means the batch ran out and is reported as success with nothing to read, and any
    // failing return code is handed back.
    for (;;) {
        SQLSMALLINT n = 0;
        const SQLRETURN rc = SQLNumResultCols(h.get(), &n);
        if (!odbc::Bien(rc) || n > 0) return rc;
        const SQLRETURN mas = SQLMoreResults(h.get());
        if (mas == SQL_NO_DATA) return SQL_SUCCESS;
        if (!odbc::Bien(mas)) return mas;
    }
}
}  // namespace

QString CursorOdbc::TablaDeConsulta(const QString& consulta) {
    QList<Token> t = Lexico(consulta);
    // Line breaks are relabelled as spaces so they count as plain whitespace in the scan below.
    for (Token& x : t)
        if (x.tipo == Tipo::Salto) x.tipo = Tipo::Espacio;
    const qsizetype i = lexico::Siguiente(t, 0);
    if (i < 0 || !Es(t[i], "SELECT")) return {};
    const qsizetype from = FromExterior(t);
    const qsizetype nombre = from >= 0 ? lexico::Siguiente(t, from + 1) : -1;
    if (nombre < 0 || (t[nombre].tipo != Tipo::Palabra && t[nombre].tipo != Tipo::Literal)) return {};
    // One table: no list, no join after it.
    for (qsizetype k = nombre + 1; k < t.size(); ++k) {
        // The scan stops at the first clause keyword, so "SELECT * FROM a, b" or a JOIN yields no
        // table, while commas inside a WHERE are never reached.
        if (EsSimbolo(t[k], ',') || Es(t[k], "JOIN")) return {};
        if (Es(t[k], "WHERE") || Es(t[k], "ORDER") || Es(t[k], "GROUP") || Es(t[k], "LIMIT")) break;
    }
    return NombreSimple(t[nombre].texto);
}

std::unique_ptr<Cursor> CursorOdbc::Abrir(ConexionOdbc& conexion, QString consulta, const QList<Valor>& parametros,
                                          bool actualizable) {
    QString tabla, clave;
    if (actualizable) {
        tabla = TablaDeConsulta(consulta);
        // A table without a key leaves clave empty, and the query then runs unchanged.
        if (!tabla.isEmpty()) clave = conexion.InfoTabla(tabla).clave;
        if (!clave.isEmpty()) {
            // The key goes last: MariaDB takes a bare * only first in the list.
            const QList<Token> t = Lexico(consulta);
            const qsizetype from = FromExterior(t);
            QString nueva;
            for (qsizetype i = 0; i < t.size(); ++i) {
                // For "SELECT a, b FROM t" with key id this yields "SELECT a, b , "id" AS
                // __clave__ FROM t".
                if (i == from) nueva += QStringLiteral(", \"%1\" AS %2 ").arg(clave, ColumnaClave);
                nueva += t[i].texto;
            }
            consulta = nueva;
        }
    }
    std::unique_ptr<CursorOdbc> cursor(new CursorOdbc(conexion, tabla, clave));
    const auto h = conexion.Correr(consulta, parametros);
    QStringList columnas;
    QList<QList<Valor>> filas;
    SQLRETURN rc = HastaFilas(*h);
    if (odbc::Bien(rc)) rc = odbc::LeerResultado(*h, conexion.Textos(), columnas, filas);
    // A failure while skipping or reading leaves the driver's diagnostics on the connection before
    // LanzarPrimero is called with them.
    if (!odbc::Bien(rc)) {
        conexion.AgregarDiagnosticos(*h);
        conexion.LanzarPrimero();
    }
    // The key is used only when it came back as the last column; otherwise clave_ is cleared so
    // writes go through the base Cursor.
    if (!clave.isEmpty() && !columnas.isEmpty() &&
        columnas.last().compare(ColumnaClave, Qt::CaseInsensitive) == 0) {
        columnas.removeLast();
        // takeLast removes the key from each row, so rows stay aligned with columns and claves_[n]
        // belongs to row n.
        for (auto& f : filas) cursor->claves_.append(f.takeLast());
    } else {
        cursor->clave_.clear();
    }
    cursor->columnas_ = std::move(columnas);
    cursor->filas_ = std::move(filas);
    return cursor;
}

bool CursorOdbc::Siguiente(QList<Valor>& fila) {
    if (siguiente_ >= filas_.size()) return false;
    fila = filas_[siguiente_];
    claveFila_ = claves_.value(siguiente_);
    ++siguiente_;
    return true;
}

QString CursorOdbc::Nombre(const QString& identificador) const {
    QString n = identificador;
    // Quotes an identifier, doubling inner quotes: a"b becomes "a""b".
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QList<Valor> CursorOdbc::Recortados(const QStringList& columnas, QList<Valor> valores) {
    const auto& info = conexion_.InfoTabla(tabla_);
    for (qsizetype i = 0; i < valores.size() && i < columnas.size(); ++i)
        if (valores[i].typeId() == QMetaType::QString)
            valores[i] = Recortar(valores[i].toString(), info.tamanos.value(columnas[i].toLower(), 0));
    return valores;
}

QList<Valor> CursorOdbc::Insertar(const QStringList& columnas, const QList<Valor>& valores) {
    if (clave_.isEmpty()) return Cursor::Insertar(columnas, valores);
    conexion_.Errors().Clear();
    const bool sqlServer = conexion_.Tipo() == ConexionOdbc::Dialecto::SqlServer;
    QStringList nombres, marcas;
    qsizetype posicionClave = -1;
    for (qsizetype i = 0; i < columnas.size(); ++i) {
        nombres << Nombre(columnas[i]);
        marcas << QStringLiteral("?");
        if (columnas[i].compare(clave_, Qt::CaseInsensitive) == 0) posicionClave = i;
    }
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(Nombre(tabla_));
    // With no columns, SQL Server takes DEFAULT VALUES and the other dialect takes an empty list.
    if (columnas.isEmpty()) sql += sqlServer ? QStringLiteral("DEFAULT VALUES") : QStringLiteral("() VALUES ()");
    else sql += QStringLiteral("(%1) VALUES (%2)").arg(nombres.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')));
    // The key is fetched only when the caller did not supply it and the table generates it.
    const bool leerIdentidad = posicionClave < 0 && conexion_.InfoTabla(tabla_).identidad;
    // SCOPE_IDENTITY rides in the same batch and is read as its second result after
    // SQLMoreResults.
    if (leerIdentidad && sqlServer) sql += QStringLiteral("; SELECT SCOPE_IDENTITY()");
    QList<Valor> clave;
    {
        // The handle lives only in this block, so it is released before the next statement runs on
        // the connection.
        const auto h = conexion_.Correr(sql, Recortados(columnas, valores));
        if (leerIdentidad && sqlServer) {
            QStringList c;
            QList<QList<Valor>> f;
            if (odbc::Bien(SQLMoreResults(h->get()))) odbc::LeerResultado(*h, conexion_.Textos(), c, f);
            if (!f.isEmpty()) clave = f.first();
        }
    }
    if (posicionClave >= 0) clave = {valores[posicionClave]};
    else if (leerIdentidad && !sqlServer) {
        QStringList c;
        QList<QList<Valor>> f;
        // LAST_INSERT_ID is read in a separate statement on the same connection.
        const auto h = conexion_.Correr(QStringLiteral("SELECT LAST_INSERT_ID()"), {});
        odbc::LeerResultado(*h, conexion_.Textos(), c, f);
        if (!f.isEmpty()) clave = f.first();
    }
    claveFila_ = clave.value(0);
    // Read the row back so defaults and the identity are seen as stored.
    QStringList leidas;
    QList<QList<Valor>> filas;
    {
        const auto h = conexion_.Correr(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(Nombre(tabla_), Nombre(clave_)),
            {claveFila_});
        odbc::LeerResultado(*h, conexion_.Textos(), leidas, filas);
    }
    // Stored values are placed by case-insensitive name into the cursor's column order. Columns
    // the table lacks stay empty, and the whole row stays empty if the read finds nothing.
    QList<Valor> fila(columnas_.size());
    if (!filas.isEmpty())
        for (qsizetype i = 0; i < leidas.size(); ++i)
            for (qsizetype j = 0; j < columnas_.size(); ++j)
                if (columnas_[j].compare(leidas[i], Qt::CaseInsensitive) == 0) fila[j] = filas.first().value(i);
    return fila;
}

void CursorOdbc::Modificar(const Valor& clave, const QStringList& columnas, const QList<Valor>& valores) {
    if (clave_.isEmpty()) return Cursor::Modificar(clave, columnas, valores);
    conexion_.Errors().Clear();
    QStringList asignaciones;
    for (const QString& c : columnas) asignaciones << Nombre(c) + QStringLiteral(" = ?");
    QList<Valor> todos = Recortados(columnas, valores);
    // The key goes last to match the order of the markers: the SET values first, then the WHERE.
    todos << clave;
    conexion_.Correr(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                         .arg(Nombre(tabla_), asignaciones.join(QStringLiteral(", ")), Nombre(clave_)),
                     todos);
}

}  // namespace platform::db
