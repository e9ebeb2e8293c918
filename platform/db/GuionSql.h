#pragma once
// A file of SQL statements read as the servers' own clients read it, so one
// file serves the DBA's client and recepcion-sql alike:
//   Delimitador  statements ended by ";" (or what a DELIMITER line sets), as
//                the mariadb client reads them: a line break ends nothing
//   Lotes        batches ended by a line "GO [n]", as sqlcmd reads them;
//                each batch goes to the server whole
//   Lineas       the program's own form: one statement per line, continued
//                only inside parentheses, ";" also ending one
// A delimiter or a GO inside a quoted text or a comment ends nothing.
#include <QList>
#include <QString>

namespace platform::db {

enum class FormaGuion { Lineas, Delimitador, Lotes };

struct PiezaGuion {
    QString texto;  // one statement or batch, leading comments left out
    int linea = 0;  // where it starts in the file (1 is the first line)
    int veces = 1;  // "GO n" runs its batch n times
};

struct Guion {
    FormaGuion forma = FormaGuion::Lineas;
    QList<PiezaGuion> piezas;
    // A client command that cannot be followed; then nothing should run.
    QString error;
};

// The form a text is written in: a DELIMITER line makes it Delimitador, else
// a GO line Lotes, else a ";" that ends a line Delimitador; else Lineas.
FormaGuion FormaDeGuion(const QString& texto);

Guion LeerGuion(const QString& texto);
Guion LeerGuion(const QString& texto, FormaGuion forma);

}  // namespace platform::db
