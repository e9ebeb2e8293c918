#pragma once
// A server database over ODBC: SQL Server through FreeTDS, MariaDB, or any
// data source of odbc.ini. SQL Server takes the program's SQL as it is; for
// MariaDB it is translated as for the embedded engine. Native error numbers
// of MariaDB are given as SQL Server's, so callers test one set.
#include "platform/db/Conexion.h"
#include "platform/db/Odbc.h"
#include "platform/db/RecorteTextos.h"
#include "platform/db/ValoresOdbc.h"

#include <QHash>

#include <functional>
#include <map>
#include <optional>

namespace platform::db {

class ConexionOdbc : public Conexion {
public:
    enum class Dialecto { SqlServer, MariaDb, Otro };

    // Connects with the ODBC string; nombre is how the message names the
    // server when it cannot be reached (raises ErrorSistema in Spanish, with
    // every reason the driver gives). siNoResponde is what the message says
    // first when no server answered at all.
    ConexionOdbc(const QString& cadena, const QString& nombre, long tiempoEspera,
                 const QString& siNoResponde = {});
    ~ConexionOdbc() override;

    void Ejecutar(const QString& sql) override;
    void EjecutarConParametros(const QString& sql, const QList<Valor>& parametros) override;
    std::unique_ptr<Cursor> AbrirCursor(const QString& sql, const QList<Valor>& parametros,
                                        bool actualizable) override;
    void Close() override;
    bool Abierta() const override { return static_cast<bool>(dbc_); }
    QString Motor() const override { return motor_; }
    void SetCommandTimeout(long segundos) override;
    void SetIsolationLevel(long nivel) override;
    void SetDefaultDatabase(const QString& base) override;
    void SetDialectoPropio(bool propio) override;

    Dialecto Tipo() const { return dialecto_; }
    // How the values of this connection's statements cross the driver.
    odbc::Textos Textos() const { return textos_; }

    // What the catalogue says of one table, read once.
    struct Tabla {
        QString clave;           // identity column, else the one-column primary key
        bool identidad = false;  // the key is filled by the server
        QHash<QString, long> tamanos;  // lower-case column -> characters (0: no limit)
    };
    const Tabla& InfoTabla(const QString& nombre);

    // A statement handle lent by the connection: prepared once for its
    // text, given back (its cursor closed) when the pointer goes.
    using Prestada = std::unique_ptr<odbc::Manejador, std::function<void(odbc::Manejador*)>>;
    // For the cursors: runs one statement with its parameters. On failure
    // the collection is filled and ErrorSistema raised.
    Prestada Correr(const QString& sql, const QList<Valor>& parametros);
    // Raises the collection's first error as the access layer does.
    [[noreturn]] void LanzarPrimero();
    void AgregarDiagnosticos(const odbc::Manejador& h);

private:
    void ExigirAbierta() const;
    // Applies and checks the session settings MariaDB needs; raises (and
    // closes) when they do not hold.
    void AjustarSesionMariaDb(const QString& nombre);
    odbc::Manejador NuevaSentencia();
    // Runs one text; errors go to the collection. Returns whether it ran.
    bool EjecutarUna(const QString& sql);
    // Reads every result of an execution that returned rc, each error into
    // the collection. Returns whether all went well.
    bool Resultados(const odbc::Manejador& h, SQLRETURN rc);
    // The prepared statement of the text, from those kept when free; a
    // failure to prepare fills the collection and raises.
    Prestada Preparar(const QString& sql);
    // A statement that failed is prepared anew next time.
    void Olvidar(const QString& sql) { preparadas_.erase(sql); }
    QString Recortada(const QString& sentencia);
    // The declared size of each column, from the catalogue.
    TamanoColumna Tamanos();
    // The statements a batch is sent as (MariaDB: one by one, translated).
    QStringList Partir(const QString& lote);
    // What a statement with parameters is sent as, worked out once per text:
    // translated, its literals cut, the cut of each value, or why it is not sent.
    struct TextoListo {
        QString sentencia;
        QList<long> limites;
        std::optional<ErrorBaseDatos> error;
        bool lote = false;  // more than one statement
    };
    TextoListo Listo(const QString& sql);
    void OlvidarTextos();
    ErrorBaseDatos Traducir(const odbc::Diagnostico& d) const;
    // Into the collection; a diagnostic of a broken link marks the connection lost.
    void Anotar(const odbc::Diagnostico& d);

    odbc::Manejador dbc_;
    Dialecto dialecto_ = Dialecto::Otro;
    odbc::Textos textos_ = odbc::Textos::Utf16;
    bool controladorMariaDb_ = false;
    QString motor_;
    QHash<QString, Tabla> tablas_;
    struct Preparada {
        odbc::Manejador h;
        bool enUso = false;
    };
    std::map<QString, std::shared_ptr<Preparada>> preparadas_;
    // The work done on the texts that come back, by text: lexing and
    // translating a statement costs more than a round trip's share.
    QHash<QString, QStringList> partidas_;
    QHash<QString, TextoListo> listos_;
};

}  // namespace platform::db
