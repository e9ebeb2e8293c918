#include "app/Opciones.h"

#include <QDir>

namespace programa {

const char* const Uso =
    "Uso: recepcion-email [opciones] [línea de parámetros]\n"
    "\n"
    "Recibe el correo de cada cuenta y lo copia en la base de datos de gestión.\n"
    "\n"
    "Opciones:\n"
    "  --desatendido     responde los avisos sin mostrarlos (cada uno queda en la salida de errores)\n"
    "  --recibir CUENTA  tras cargar, recibe el correo de CUENTA una vez y termina\n"
    "  --reintentar CUENTA  vuelve a intentar los mensajes apartados de CUENTA (sin\n"
    "                    --recibir, solo los libera y termina)\n"
    "  --correo CARPETA  raíz del almacén de correo (también RECEPCION_CORREO; por defecto ~/Mail)\n"
    "  --datos CARPETA   carpeta de las bases de datos integradas (también RECEPCION_DATOS)\n"
    "  --help            muestra esta ayuda\n"
    "\n"
    "Línea de parámetros, por ejemplo:\n"
    "  recepcion-email \"@Server=;@DbName=GESTION;@Usuario=ANA;@Password=;\"\n"
    "Un servidor vacío usa la base de datos integrada.\n"
    "\n"
    "Códigos de salida:\n"
    "  0  terminó y, con --recibir, todo el correo de la cuenta pasó\n"
    "  1  no pudo funcionar: la carga falló, no abrió la base de datos o dejó la\n"
    "     importación de la cuenta a medias\n"
    "  2  una opción está mal escrita o le falta su valor\n"
    "  3  funcionó, pero no todo pasó: algún mensaje quedó sin importar o apartado,\n"
    "     o una respuesta automática no se envió\n"
    "     (cada uno tiene su línea en CVERR.LOG)\n";

bool LeerOpciones(const QStringList& argumentos, Opciones& o, QTextStream& err) {
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        if (!a.startsWith(QStringLiteral("--"))) {
            o.parametros << a;
            continue;
        }
        const auto valor = [&](QString& destino) {
            if (i + 1 >= argumentos.size()) {
                err << QStringLiteral("Falta el valor de la opción %1\n").arg(a);
                return false;
            }
            // "--recibir --desatendido" is a forgotten value, not an account named so.
            if (argumentos[i + 1].startsWith(QStringLiteral("--"))) {
                err << QStringLiteral("La opción %1 necesita un valor, pero le sigue la opción %2\n")
                           .arg(a, argumentos[i + 1]);
                return false;
            }
            destino = argumentos[++i];
            return true;
        };
        QString carpeta;
        if (a == QLatin1String("--desatendido")) {
            o.desatendido = true;
        } else if (a == QLatin1String("--recibir")) {
            if (!valor(o.cuenta)) return false;
            o.recibir = true;
        } else if (a == QLatin1String("--reintentar")) {
            if (!valor(o.reintentar)) return false;
        } else if (a == QLatin1String("--correo")) {
            if (!valor(carpeta)) return false;
            qputenv("RECEPCION_CORREO", QDir(carpeta).absolutePath().toUtf8());
        } else if (a == QLatin1String("--datos")) {
            if (!valor(carpeta)) return false;
            qputenv("RECEPCION_DATOS", QDir(carpeta).absolutePath().toUtf8());
        } else {
            err << QStringLiteral("Opción desconocida: %1\n").arg(a);
            return false;
        }
    }
    return true;
}

}  // namespace programa
