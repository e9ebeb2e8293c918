#pragma once
// The options of recepcion-email, shared by the program without a window and
// the window it starts: both read the same command line.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace programa {

extern const char* const Uso;

// What a reception leaves as its exit status; --token and --autorizar add
// 4 (authorise again) and 5 (the provider did not answer: try later).
enum Salida { Bien = 0, NoFunciono = 1, OpcionesMal = 2, Incompleta = 3, SinAutorizacion = 4, ProveedorNoResponde = 5 };

struct Opciones {
    bool desatendido = false;
    bool recibir = false;
    QString cuenta;
    QString reintentar;
    QString autorizar;  // --autorizar NOMBRE
    QString token;      // --token NOMBRE
    QStringList parametros;
    QString archivoParametros;  // --parametros-archivo
    QString linea;              // the parameter line, once LeerLineaParametros found it
};

// Returns false and prints why when an option is unknown or lacks its value.
// --correo and --datos are put in the environment, where the layers below read them.
bool LeerOpciones(const QStringList& argumentos, Opciones& o, QTextStream& err);

// The parameter line into o.linea: from the arguments, else from
// --parametros-archivo (a regular file of the user that no one else can read
// or write), else from RECEPCION_PARAMETROS, which is then taken out of the
// environment so no program started later inherits it. A password among the
// arguments still works, with one warning line. False, with the reason
// written, when the file cannot be used.
bool LeerLineaParametros(Opciones& o, QTextStream& err);

}  // namespace programa
