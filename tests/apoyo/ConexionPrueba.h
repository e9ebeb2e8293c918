#pragma once
// A connection for tests: the real embedded database behind it, every
// statement recorded, and chosen answers in place of the server's.
#include "components/AccesoDatos.h"
#include "platform/db/Conexion.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"

#include <QPair>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace pruebas {

// A cursor over rows given by the test.
class CursorFijo : public platform::db::Cursor {
public:
    CursorFijo(QStringList columnas, QList<QList<platform::db::Valor>> filas)
        : columnas_(std::move(columnas)), filas_(std::move(filas)) {}
    const QStringList& Columnas() const override { return columnas_; }
    bool Siguiente(QList<platform::db::Valor>& fila) override {
        if (filas_.isEmpty()) return false;
        fila = filas_.takeFirst();
        return true;
    }

private:
    QStringList columnas_;
    QList<QList<platform::db::Valor>> filas_;
};

// Every statement recorded, and chosen answers in place of the server's.
// SQL Server receives a statement as it reaches this boundary (texts longer
// than their column cut), so what is recorded here is what it would read.
class ConexionPrueba : public platform::db::Conexion {
public:
    explicit ConexionPrueba(std::unique_ptr<platform::db::Conexion> real) : real_(std::move(real)) {}

    QStringList sentencias;  // everything given, in order
    QStringList enviadas;    // Ejecutar and EjecutarConParametros, in order
    QList<QList<platform::db::Valor>> valores;  // the values bound to each of enviadas
    QStringList consultas;   // AbrirCursor, in order
    QList<QList<platform::db::Valor>> valoresConsultas;  // the values bound to each of consultas
    // Statements that begin with the text get this error and are not run.
    QList<QPair<QString, platform::db::ErrorBaseDatos>> respuestas;
    // When set, any other EXEC succeeds, as on a server that has the procedure.
    bool procedimientosExisten = false;
    // When it gives a cursor for a query, that is the answer.
    std::function<std::unique_ptr<platform::db::Cursor>(const QString&)> sustituto;
    // The first statement that holds this text meets a server that went
    // away, as a server driver reports it; the connection is lost from then
    // on, every later use fails as on a closed one, and what it had not
    // committed is gone.
    QString cortarEn;
    // Statements that begin with `interbloqueoEn` meet a deadlock, from the
    // `interbloqueoDesde`-th such statement on, `interbloqueos` times: as a
    // server ending one, the open transaction is undone.
    QString interbloqueoEn;
    int interbloqueoDesde = 1;
    int interbloqueos = 0;

    void Ejecutar(const QString& sql) override {
        if (Registrar(sql, {})) return;
        real_->Ejecutar(sql);
        errores_ = real_->Errors();
    }
    void EjecutarConParametros(const QString& sql, const QList<platform::db::Valor>& p) override {
        if (Registrar(sql, p)) return;
        real_->EjecutarConParametros(sql, p);
        errores_ = real_->Errors();
    }
    std::unique_ptr<platform::db::Cursor> AbrirCursor(const QString& sql, const QList<platform::db::Valor>& p,
                                                      bool actualizable) override {
        sentencias << sql;
        consultas << sql;
        valoresConsultas << p;
        if (Cortada(sql))
            platform::runtime::Lanzar(platform::runtime::Err::ErrorBaseDatos,
                                      errores_.Item(0).Description);
        if (sustituto)
            if (auto c = sustituto(sql)) return c;
        try {
            return real_->AbrirCursor(sql, p, actualizable);
        } catch (...) {
            errores_ = real_->Errors();
            throw;
        }
    }
    void Close() override { real_->Close(); }
    bool Abierta() const override { return real_->Abierta(); }
    QString Motor() const override { return real_->Motor(); }

private:
    // Records the statement; true when a chosen answer stands for the server's.
    bool Registrar(const QString& sql, const QList<platform::db::Valor>& p) {
        sentencias << sql;
        enviadas << sql;
        valores << p;
        if (Cortada(sql)) return true;
        if (!interbloqueoEn.isEmpty() && sql.trimmed().startsWith(interbloqueoEn) &&
            ++vistasInterbloqueo_ >= interbloqueoDesde && interbloqueos > 0) {
            --interbloqueos;
            real_->Ejecutar(QStringLiteral("ROLLBACK TRANSACTION"));
            errores_.Clear();
            errores_.Agregar({1205, QStringLiteral("Deadlock found when trying to get lock; try restarting transaction")});
            return true;
        }
        for (const auto& [inicio, error] : respuestas)
            if (sql.startsWith(inicio)) {
                errores_.Clear();
                errores_.Agregar(error);
                return true;
            }
        if (procedimientosExisten && sql.trimmed().startsWith(QStringLiteral("EXEC"))) {
            errores_.Clear();
            return true;
        }
        return false;
    }
    // True when the statement meets the broken link (the collection says
    // why); a lost connection refuses any use, as the server engine does.
    bool Cortada(const QString& sql) {
        if (Perdida()) platform::runtime::Lanzar(platform::runtime::Err::ObjetoCerrado);
        if (cortarEn.isEmpty() || !sql.contains(cortarEn, Qt::CaseInsensitive)) return false;
        MarcarPerdida();
        // The server's session ends with the link: what it held uncommitted is undone.
        real_->Close();
        errores_.Clear();
        errores_.Agregar({2013, QStringLiteral("Lost connection to server during query")});
        return true;
    }

    std::unique_ptr<platform::db::Conexion> real_;
    int vistasInterbloqueo_ = 0;
};

// The rows of a query as column → value maps.
inline QList<QVariantMap> FilasDe(components::AccesoDatos& datos, const QString& sql) {
    platform::db::Recordset rs;
    rs.Open(sql, datos.Conexion());
    QList<QVariantMap> filas;
    for (; !rs.Eof(); rs.MoveNext()) {
        QVariantMap fila;
        for (int i = 0; i < rs.FieldCount(); ++i) fila[rs.FieldName(i)] = rs.Fields(rs.FieldName(i)).Value();
        filas << fila;
    }
    return filas;
}

}  // namespace pruebas
