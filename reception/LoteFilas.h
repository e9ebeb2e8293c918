#pragma once
// The rows of an unattended import go to the database a batch at a time,
// each batch one transaction: a commit per row costs a log write, and on a
// server a round trip, for every message. A batch is committed once it is
// large or old enough, before anything is said or queued for a command of
// one of its messages, after a row that failed, and when the import ends.
// Until then its messages' attachments are on disk and their rows are not:
// a stop or a lost link leaves them to the next import, which stores them
// whole. A batch the server undoes to end a deadlock with another importer
// is sent again: its rows are held until it is committed.
// With a window a prompt may wait for a person: each row is committed on
// its own, as the database does by itself.
#include "platform/db/Valor.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace reception {

class LoteFilas {
public:
    explicit LoteFilas(bool enLotes);
    // What is pending is committed, unless the database lost it.
    ~LoteFilas();
    LoteFilas(const LoteFilas&) = delete;
    LoteFilas& operator=(const LoteFilas&) = delete;

    // Inserts one row, in the batch (begun with its first row). The
    // connection's errors tell how it went, as for the statement alone.
    // False when the batch's earlier rows went with it (a lost link, a
    // deadlock that did not end): none of them is stored.
    bool Insertar(const QString& sql, const QList<platform::db::Valor>& valores);
    // Commits when the batch is due. False when the commit failed.
    bool ConfirmarSiToca();
    // Commits what is pending. False when the commit failed: none of the
    // batch's rows is stored (the connection's errors say why).
    bool Confirmar();

private:
    struct Fila {
        QString sql;
        QList<platform::db::Valor> valores;
    };
    enum class Reenvio { Hecho, Interbloqueo, Fallo };
    void Abrir();
    Reenvio Reenviar();
    // The batch is given up: undone where the link still stands, its errors kept.
    void Deshacer();

    bool enLotes_;
    bool abierto_ = false;
    QList<Fila> filas_;  // stored in the open transaction, held to be sent again
    qint64 bytes_ = 0;   // of the texts held
    QElapsedTimer desde_;
};

}  // namespace reception
