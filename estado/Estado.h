#pragma once
// The program's own state file, estado.db, beside the embedded databases
// (one per workstation), never in the business tables. One connection per
// process, opened at its first use with the tables made there, through the
// embedded engine. Several programs may share the data folder: every write
// that reads first takes the write lock (Transaccion), and a lock held by
// another program is waited for up to ten seconds.
//
// What is here serves the other files of this folder; the rest of the
// program asks them its questions.
#include "platform/db/Valor.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform::db {
class ConexionSqlite;
}

namespace estado {

using platform::db::Valor;
using Fila = QList<Valor>;

// The file, for messages and tests.
QString ArchivoEstado();

// Every failure below raises ErrorSistema (path access error) naming the
// file; callers decide what a missing state costs.

// One statement with its values bound in order (?1, ?2 ...): its rows.
QList<Fila> Consultar(const char* sql, const QList<Valor>& valores = {});
// The same, one row at a time, for many rows: none is kept.
void Recorrer(const char* sql, const QList<Valor>& valores, const std::function<void(const Fila&)>& cada);
// One statement that writes: the rows it changed.
int Ejecutar(const char* sql, const QList<Valor>& valores = {});
// For state whose loss costs no more than it would have saved: the rows
// changed, -1 when the file could not be used. Never raises.
int EjecutarSiSePuede(const char* sql, const QList<Valor>& valores = {});

// The file can be opened and written now; when not, UltimoFallo says why.
bool SePuedeEscribir();
// Why the file could not be used, the last time it could not.
QString UltimoFallo();

// Under one write lock, so two programs never take the same row. Undone
// unless confirmed.
class Transaccion {
public:
    Transaccion();
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;
    void Confirmar();

private:
    platform::db::ConexionSqlite& base_;
    bool hecha_ = false;
};

// This process, as written in the rows it holds: its number, the start
// time /proc gives it and the boot, so that a number used again (after a
// restart, in another container where every run is process 1) is not taken
// for the holder.
Valor Proceso();
// A row held by a process that has ended is held by nobody. A row that names
// its holder by number only (older versions) is held while that number runs,
// except 1.
bool Vivo(const Valor& proceso);

}  // namespace estado
