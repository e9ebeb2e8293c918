#include "reception/LoteFilas.h"

#include "common/Contexto.h"
#include "platform/db/Errores.h"
#include "reception/ResultadoRecepcion.h"

namespace reception {

namespace {
// Large enough that a commit is a small share of the work, small enough
// that another workstation waiting on one of the batch's rows, or a user
// looking for the newest mail, waits little, and that the rows held to be
// sent again take little memory.
constexpr int FilasPorLote = 256;
constexpr qint64 BytesPorLote = 8 << 20;
constexpr qint64 MilisegundosPorLote = 1000;
// Deadlocks met in a row before the batch is given up to the next import.
constexpr int Reintentos = 5;

long PrimerError() {
    const auto& errores = common::Datos().Conexion().Errors();
    return errores.Count() > 0 ? errores.Item(0).NativeError : 0;
}

qint64 Bytes(const QList<platform::db::Valor>& valores) {
    qint64 n = 0;
    for (const auto& v : valores) n += v.toString().size() * qint64(sizeof(QChar));
    return n;
}
}  // namespace

LoteFilas::LoteFilas(bool enLotes) : enLotes_(enLotes) {}

LoteFilas::~LoteFilas() {
    if (!abierto_) return;
    try {
        if (!common::Datos().ConexionPerdida()) Confirmar();
    } catch (...) {
        // Not committed: the next import stores the rows again.
    }
}

void LoteFilas::Abrir() {
    if (!enLotes_ || abierto_) return;
    auto& datos = common::Datos();
    datos.EjecutarSQL(QStringLiteral("BEGIN TRANSACTION"));
    if (datos.Conexion().Errors().Count() > 0) {
        // A link that broke fails the insert too, and is said there; a
        // database without transactions of this kind takes rows one by one.
        if (!datos.ConexionPerdida()) enLotes_ = false;
        return;
    }
    abierto_ = true;
    desde_.start();
}

bool LoteFilas::Insertar(const QString& sql, const QList<platform::db::Valor>& valores) {
    auto& datos = common::Datos();
    Abrir();
    for (int intento = 1;; ++intento) {
        datos.EjecutarSQL(sql, valores);
        if (!abierto_) break;
        if (datos.ConexionPerdida()) {
            Deshacer();
            return false;
        }
        if (PrimerError() != platform::db::Nativo::Interbloqueo) break;
        // The server undid the whole batch to end a deadlock with another
        // importer of the same mail: it is sent again, then this row.
        Reenvio r = intento > Reintentos ? Reenvio::Fallo : Reenviar();
        while (r == Reenvio::Interbloqueo && ++intento <= Reintentos) r = Reenviar();
        if (r != Reenvio::Hecho) {
            Deshacer();
            return false;
        }
    }
    if (datos.Conexion().Errors().Count() > 0) return true;
    if (!abierto_) {
        ++Resultado().nuevos;
        return true;
    }
    filas_.append({sql, valores});
    bytes_ += Bytes(valores);
    return true;
}

LoteFilas::Reenvio LoteFilas::Reenviar() {
    abierto_ = false;
    Abrir();
    if (!abierto_) return Reenvio::Fallo;
    auto& datos = common::Datos();
    QList<Fila> guardadas;
    for (const Fila& f : filas_) {
        datos.EjecutarSQL(f.sql, f.valores);
        const long error = PrimerError();
        if (error == 0)
            guardadas.append(f);
        else if (error == platform::db::Nativo::Interbloqueo)
            return Reenvio::Interbloqueo;
        else if (error != platform::db::Nativo::ClaveDuplicada)
            // The batch cannot be completed as it was: the next import
            // stores its messages; the collection says why.
            return Reenvio::Fallo;
        // A duplicate: the other importer stored it meanwhile.
    }
    filas_ = guardadas;
    return Reenvio::Hecho;
}

bool LoteFilas::ConfirmarSiToca() {
    if (!abierto_ ||
        (filas_.size() < FilasPorLote && bytes_ < BytesPorLote && desde_.elapsed() < MilisegundosPorLote))
        return true;
    return Confirmar();
}

bool LoteFilas::Confirmar() {
    if (!abierto_) return true;
    abierto_ = false;
    auto& datos = common::Datos();
    datos.EjecutarSQL(QStringLiteral("COMMIT TRANSACTION"));
    const bool hecho = datos.Conexion().Errors().Count() == 0;
    if (hecho) Resultado().nuevos += int(filas_.size());
    if (hecho) {
        filas_.clear();
        bytes_ = 0;
        return true;
    }
    // A commit the database did not confirm must not leave the transaction
    // open for the statements that follow.
    abierto_ = true;
    Deshacer();
    return false;
}

void LoteFilas::Deshacer() {
    auto& datos = common::Datos();
    if (abierto_ && !datos.ConexionPerdida()) {
        const platform::db::Errores errores = datos.Conexion().Errors();
        datos.EjecutarSQL(QStringLiteral("ROLLBACK TRANSACTION"));
        datos.Conexion().Errors() = errores;
    }
    abierto_ = false;
    filas_.clear();
    bytes_ = 0;
}

}  // namespace reception
