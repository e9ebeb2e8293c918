/*
 * Moves values between Valor and the ODBC driver in both directions. Parametros::Enlazar binds
 * each value to a statement marker and keeps the converted data in a deque of per-value buffers,
 * which hold their addresses while the statement runs. LeerResultado describes every result column
 * once, then fetches rows and hands each cell to Leer. Leer picks the C type from the column's SQL
 * type and reads binary and text columns in pieces through Trozos. The Textos choice decides, on
 * both sides, whether text travels as wide characters or as UTF-8 bytes.
 */
#include "platform/db/ValoresOdbc.h"

#include <QDateTime>

namespace platform::db::odbc {

namespace {
// Above this a text goes as a long one (nvarchar(max), longtext).
constexpr SQLULEN TextoCorto = 4000;

// SQL_NO_DATA does not count as a failure here: it is how a fetch ends a result, and LeerResultado
// handles that case itself.
bool Fallo(SQLRETURN rc) { return !Bien(rc) && rc != SQL_NO_DATA; }
}  // namespace

SQLRETURN Parametros::Enlazar(const Manejador& h, const QList<Valor>& valores) {
    // Each call starts from an empty deque. Later emplace_back calls never move earlier elements,
    // so every pointer handed to the driver in this loop stays valid.
    buffers_.clear();
    for (qsizetype i = 0; i < valores.size(); ++i) {
        const Valor& v = valores[i];
        Buffer& b = buffers_.emplace_back();
        // Markers are numbered from 1: value 0 binds to ?1.
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc;
        // A null binds as a wide varchar of size 1 with no data pointer; only the indicator,
        // SQL_NULL_DATA, carries the null.
        if (EsNulo(v)) {
            b.indicador = SQL_NULL_DATA;
            rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0,
                                  &b.indicador);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
            case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
                // True is -1, as the embedded engine stores it.
                b.entero = v.typeId() == QMetaType::Bool ? (v.toBool() ? -1 : 0) : v.toLongLong();
                // Every integer width, and bool, is bound as a 64-bit signed value held in the
                // buffer's entero.
                rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.entero, 0,
                                      nullptr);
                break;
            case QMetaType::Double: case QMetaType::Float:
                b.real = v.toDouble();
                rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.real, 0,
                                      nullptr);
                break;
            // The indicator holds the byte count. Over 8000 bytes the array is bound as long
            // varbinary. The column size is at least 1, so an empty array binds with size 1,
            // buffer length 0 and indicator 0.
            case QMetaType::QByteArray:
                b.bytes = v.toByteArray();
                b.indicador = b.bytes.size();
                rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_BINARY,
                                      b.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY,
                                      std::max<SQLULEN>(b.bytes.size(), 1), 0, b.bytes.data(), b.bytes.size(),
                                      &b.indicador);
                break;
            // Only whole seconds are bound: the fraction is set to 0, so milliseconds are dropped.
            // The size 19 is the length of "yyyy-mm-dd hh:mm:ss".
            case QMetaType::QDateTime: case QMetaType::QDate: {
                const QDateTime f = v.toDateTime();
                const QDate d = f.date();
                const QTime t = f.time();
                b.fecha = {static_cast<SQLSMALLINT>(d.year()), static_cast<SQLUSMALLINT>(d.month()),
                           static_cast<SQLUSMALLINT>(d.day()), static_cast<SQLUSMALLINT>(t.hour()),
                           static_cast<SQLUSMALLINT>(t.minute()), static_cast<SQLUSMALLINT>(t.second()), 0};
                rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19,
                                      0, &b.fecha, sizeof b.fecha, nullptr);
                break;
            }
            // Any other type is bound as its toString text. The SQL type follows the UTF-16
            // length: 4000 units bind as SQL_WVARCHAR, 4001 as SQL_WLONGVARCHAR.
            default: {
                b.texto = v.toString();
                const auto largo = static_cast<SQLULEN>(b.texto.size());
                const SQLSMALLINT tipo = largo > TextoCorto ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                // The column size stays in characters while the buffer length and indicator count
                // bytes. For "ñ" the column size is 1, but both the buffer length and the
                // indicator are 2.
                if (textos_ == Textos::Utf8) {
                    b.bytes = b.texto.toUtf8();
                    b.indicador = b.bytes.size();
                    rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_CHAR, tipo, std::max<SQLULEN>(largo, 1), 0,
                                          b.bytes.data(), b.indicador, &b.indicador);
                    break;
                }
                // The indicator is the wide length in bytes, e.g. 3 units times sizeof(SQLWCHAR).
                // The data points into the buffer's texto, which lives in the deque.
                b.indicador = static_cast<SQLLEN>(largo * sizeof(SQLWCHAR));
                rc = SQLBindParameter(h.get(), n, SQL_PARAM_INPUT, SQL_C_WCHAR, tipo, std::max<SQLULEN>(largo, 1), 0,
                                      W(b.texto), b.indicador, &b.indicador);
            }
            }
        }
        // Binding stops at the first failed bind, and that call's code is returned.
        if (!Bien(rc)) return rc;
    }
    return SQL_SUCCESS;
}

namespace {

// A column's SQL type and its decimal digits, taken once from SQLDescribeColW so that Leer can
// pick each cell's conversion.
struct Descripcion {
    SQLSMALLINT tipo = 0;
    SQLSMALLINT escala = 0;
};

// Reads a long value in pieces until the driver has given it all: bytes as
// they come, whatever unit the C type has.
SQLRETURN Trozos(const Manejador& h, SQLUSMALLINT c, SQLSMALLINT tipoC, QByteArray& salida, bool& nulo) {
    // The buffer is aligned so that the driver can write SQLWCHAR units into it.
    alignas(SQLWCHAR) char buffer[8192];
    // A text piece ends with a terminator that is not part of the value.
    const SQLLEN terminador = tipoC == SQL_C_WCHAR ? sizeof(SQLWCHAR) : tipoC == SQL_C_CHAR ? 1 : 0;
    // The value bytes a full piece holds: 8191 for SQL_C_CHAR, 8192 for SQL_C_BINARY, and 8192
    // less one SQLWCHAR for wide text.
    const SQLLEN cabe = static_cast<SQLLEN>(sizeof buffer) - terminador;
    for (;;) {
        SQLLEN indicador = 0;
        const SQLRETURN rc = SQLGetData(h.get(), c, tipoC, buffer, sizeof buffer, &indicador);
        // SQL_NO_DATA after a piece means the value has been read whole, which counts as success.
        if (rc == SQL_NO_DATA) return SQL_SUCCESS;
        if (!Bien(rc)) return rc;
        if (indicador == SQL_NULL_DATA) {
            nulo = true;
            return SQL_SUCCESS;
        }
        // SQL_NO_TOTAL, or an indicator above cabe, means the buffer is full, so cabe bytes are
        // taken; otherwise the indicator is exactly the rest. Example: wide text of 10000 bytes
        // with a 2-byte SQLWCHAR. The first piece has indicator 10000, so 8190 bytes are appended;
        // the second has 1810, appended whole.
        salida.append(buffer, indicador == SQL_NO_TOTAL || indicador > cabe ? cabe : indicador);
        // Plain SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO, a truncated piece, loops
        // for more.
        if (rc == SQL_SUCCESS) return SQL_SUCCESS;
    }
}

SQLRETURN Leer(const Manejador& h, SQLUSMALLINT c, const Descripcion& d, Textos textos, Valor& valor) {
    SQLLEN indicador = 0;
    SQLRETURN rc;
    switch (d.tipo) {
    // Every integer type, bit included, is read into a 64-bit integer, so a bit column comes back
    // as a number, not a bool.
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: {
        SQLBIGINT n = 0;
        rc = SQLGetData(h.get(), c, SQL_C_SBIGINT, &n, 0, &indicador);
        valor = indicador == SQL_NULL_DATA ? Nulo() : Valor(static_cast<qlonglong>(n));
        return rc;
    }
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: {
        double x = 0;
        rc = SQLGetData(h.get(), c, SQL_C_DOUBLE, &x, 0, &indicador);
        valor = indicador == SQL_NULL_DATA ? Nulo() : Valor(x);
        return rc;
    }
    // Dates and times are read as a timestamp. The nanosecond fraction becomes milliseconds:
    // 123456789 gives 123 ms.
    case SQL_TYPE_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TYPE_TIME: {
        SQL_TIMESTAMP_STRUCT f{};
        rc = SQLGetData(h.get(), c, SQL_C_TYPE_TIMESTAMP, &f, sizeof f, &indicador);
        if (indicador == SQL_NULL_DATA) valor = Nulo();
        else
            valor = QDateTime(QDate(f.year, f.month, f.day),
                              QTime(f.hour, f.minute, f.second, static_cast<int>(f.fraction / 1000000)));
        return rc;
    }
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: {
        QByteArray bytes;
        bool nulo = false;
        rc = Trozos(h, c, SQL_C_BINARY, bytes, nulo);
        valor = nulo ? Nulo() : Valor(bytes);
        return rc;
    }
    // Every other type, decimal and numeric included, is read as text.
    default: {
        QByteArray texto;
        bool nulo = false;
        const bool utf8 = textos == Textos::Utf8;
        rc = Trozos(h, c, utf8 ? SQL_C_CHAR : SQL_C_WCHAR, texto, nulo);
        if (nulo) {
            valor = Nulo();
            return rc;
        }
        // A wide value's byte count is divided by sizeof(SQLWCHAR) to get its units.
        const QString s = utf8 ? QString::fromUtf8(texto)
                               : DeW(reinterpret_cast<const SQLWCHAR*>(texto.constData()),
                                     texto.size() / static_cast<qsizetype>(sizeof(SQLWCHAR)));
        valor = s;
        // Exact numbers: whole ones as integers, the rest as doubles.
        if (d.tipo == SQL_DECIMAL || d.tipo == SQL_NUMERIC) {
            // A scale of 0 and a text that fits a qlonglong give an integer; otherwise a double.
            // "123" at scale 0 gives 123, "12.50" at scale 2 gives 12.5, and a whole number beyond
            // 64 bits gives a double.
            bool entero = false;
            const qlonglong n = s.toLongLong(&entero);
            valor = d.escala == 0 && entero ? Valor(n) : Valor(s.toDouble());
        }
        return rc;
    }
    }
}

}  // namespace

// Appends to columnas and filas without clearing them first. All columns are described before the
// first fetch.
SQLRETURN LeerResultado(const Manejador& h, Textos textos, QStringList& columnas, QList<QList<Valor>>& filas) {
    SQLSMALLINT n = 0;
    SQLRETURN rc = SQLNumResultCols(h.get(), &n);
    if (!Bien(rc)) return rc;
    QList<Descripcion> tipos;
    for (SQLUSMALLINT c = 1; c <= n; ++c) {
        SQLWCHAR nombre[256];
        SQLSMALLINT largo = 0, tipo = 0, escala = 0, nulos = 0;
        SQLULEN tamano = 0;
        rc = SQLDescribeColW(h.get(), c, nombre, 256, &largo, &tipo, &tamano, &escala, &nulos);
        if (!Bien(rc)) return rc;
        // The name buffer holds 255 units plus a terminator, so a longer reported length is cut to
        // 255.
        columnas << DeW(nombre, std::min<qsizetype>(largo, 255));
        tipos.append({tipo, escala});
    }
    // A statement with no result columns has no rows to fetch.
    if (n == 0) return SQL_SUCCESS;
    while ((rc = SQLFetch(h.get())) != SQL_NO_DATA) {
        if (Fallo(rc)) return rc;
        QList<Valor> fila(n);
        for (SQLUSMALLINT c = 1; c <= n; ++c) {
            // Cells are read left to right, once each, which is the order SQLGetData allows in
            // drivers that restrict it.
            rc = Leer(h, c, tipos[c - 1], textos, fila[c - 1]);
            if (Fallo(rc)) return rc;
        }
        // A row is added only once every cell is read. A failure part way keeps the earlier rows
        // in filas.
        filas.append(std::move(fila));
    }
    return SQL_SUCCESS;
}

}  // namespace platform::db::odbc
