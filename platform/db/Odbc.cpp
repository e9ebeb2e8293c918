/*
 * Wraps ODBC handles so that they free themselves, and turns a handle's diagnostics into records.
 * A Manejador owns one handle; a move hands it over and leaves the source empty, and freeing a
 * connection handle disconnects it first. The process has one environment, created on first use
 * with ODBC 3 declared, and the data source listing runs under it.
 */
#include "platform/db/Odbc.h"

#include "platform/runtime/ErrorSistema.h"

#include <QRegularExpression>

#include <utility>

namespace platform::db::odbc {

Manejador::Manejador(SQLSMALLINT tipo, SQLHANDLE padre) : tipo_(tipo) {
    // On failure the field is reset before raising, so the object never holds a value the driver
    // manager did not give it.
    if (!Bien(SQLAllocHandle(tipo, padre, &h_))) {
        h_ = SQL_NULL_HANDLE;
        runtime::Lanzar(runtime::Err::ErrorNoEspecificado,
                        QStringLiteral("El administrador de ODBC no pudo reservar un manejador."));
    }
}

Manejador::~Manejador() { Liberar(); }

Manejador::Manejador(Manejador&& otro) noexcept
    : tipo_(otro.tipo_), h_(std::exchange(otro.h_, nullptr)) {}

Manejador& Manejador::operator=(Manejador&& otro) noexcept {
    if (this != &otro) {
        Liberar();
        tipo_ = otro.tipo_;
        h_ = std::exchange(otro.h_, nullptr);
    }
    return *this;
}

void Manejador::Liberar() {
    if (h_ == SQL_NULL_HANDLE) return;
    // A connected handle cannot be freed until it is disconnected; the result is ignored, so a
    // connection that never opened is still freed.
    if (tipo_ == SQL_HANDLE_DBC) SQLDisconnect(h_);
    SQLFreeHandle(tipo_, h_);
    h_ = SQL_NULL_HANDLE;
}

bool Bien(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

QList<Diagnostico> Diagnosticos(const Manejador& h) {
    static const QRegularExpression prefijos(QStringLiteral("^(\\[[^\\]]*\\])+\\s*"));
    QList<Diagnostico> lista;
    if (!h) return lista;
    // Records are numbered from 1; the loop stops at the first number SQLGetDiagRecW does not
    // return, which is past the last record.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR estado[6] = {};
        SQLINTEGER nativo = 0;
        SQLWCHAR mensaje[2048];
        SQLSMALLINT largo = 0;
        const SQLRETURN rc = SQLGetDiagRecW(h.Tipo(), h.get(), i, estado, &nativo, mensaje,
                                            static_cast<SQLSMALLINT>(std::size(mensaje)), &largo);
        if (!Bien(rc)) break;
        // largo reports the full length, which can exceed the buffer; clamping to 2047 reads only
        // the truncated text.
        const qsizetype n = std::min<qsizetype>(largo, std::size(mensaje) - 1);
        QString texto = DeW(mensaje, n).trimmed();
        texto.remove(prefijos);
        lista.append({DeW(estado, 5), static_cast<long>(nativo), texto});
    }
    return lista;
}

bool SinRespuestaDelServidor(const QList<Diagnostico>& diagnosticos) {
    // With no diagnostics nothing shows that no server answered, so the answer is false.
    if (diagnosticos.isEmpty()) return false;
    for (const Diagnostico& d : diagnosticos)
        if (!d.estado.startsWith(QStringLiteral("08")) &&
            !d.estado.startsWith(QStringLiteral("01")) && d.estado != QStringLiteral("HYT00") &&
            d.estado != QStringLiteral("HYT01"))
            return false;
    return true;
}

const Manejador& Entorno() {
    static const Manejador entorno = [] {
        Manejador e(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        // The version must be declared before any connection is allocated under this environment;
        // the static is initialised once, even across threads.
        SQLSetEnvAttr(e.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return entorno;
}

QStringList FuentesDeDatos() {
    QStringList nombres;
    SQLWCHAR nombre[SQL_MAX_DSN_LENGTH + 1];
    SQLWCHAR descripcion[512];
    SQLSMALLINT n1 = 0, n2 = 0;
    SQLUSMALLINT direccion = SQL_FETCH_FIRST;
    // SQL_FETCH_FIRST restarts the listing at the first source, and each later call asks for the
    // next until none is left.
    while (Bien(SQLDataSourcesW(Entorno().get(), direccion, nombre, SQL_MAX_DSN_LENGTH + 1, &n1, descripcion,
                                static_cast<SQLSMALLINT>(std::size(descripcion)), &n2))) {
        nombres << DeW(nombre, std::min<qsizetype>(n1, SQL_MAX_DSN_LENGTH));
        direccion = SQL_FETCH_NEXT;
    }
    return nombres;
}

}  // namespace platform::db::odbc
