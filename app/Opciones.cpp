/*
 * Reads recepcion-email's command line in two steps. LeerOpciones walks the arguments once. It
 * puts words without a leading "--" into o.parametros, and options into the fields of Opciones or,
 * for --correo and --datos, into the environment. Only after the walk does it refuse forbidden
 * combinations. LeerLineaParametros, run later, builds o.linea from the first source present: the
 * arguments, a private file read by LeerArchivoPrivado, or RECEPCION_PARAMETROS. Uso is printed
 * for --help and after any option error.
 */
#include "app/Opciones.h"

#include "platform/runtime/FalloSistema.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    "  --parametros-archivo ARCHIVO\n"
    "                    lee la línea de parámetros de ARCHIVO, que debe ser del usuario y\n"
    "                    solo suyo (chmod 600)\n"
    "  --autorizar NOMBRE  autoriza una vez, en la página del proveedor, la cuenta de la\n"
    "                    sección [oauth NOMBRE] de recepcion.conf (OAuth2) y guarda sus tokens\n"
    "  --token NOMBRE    escribe un token de acceso vigente de NOMBRE, solo, en una línea:\n"
    "                    la orden de \"[smtp] token\" y del PassCmd de mbsync\n"
    "  --help            muestra esta ayuda\n"
    "\n"
    "Línea de parámetros, por ejemplo:\n"
    "  recepcion-email \"@Server=;@DbName=GESTION;@Usuario=ANA;@Password=;\"\n"
    "Un servidor vacío usa la base de datos integrada. Sin línea en los argumentos ni\n"
    "--parametros-archivo se toma de la variable RECEPCION_PARAMETROS. Una contraseña\n"
    "en los argumentos la ve cualquier usuario del equipo (ps): póngala en el archivo\n"
    "o en la variable.\n"
    "\n"
    "Códigos de salida:\n"
    "  0  terminó y, con --recibir, todo el correo de la cuenta pasó\n"
    "  1  no pudo funcionar: la carga falló, no abrió la base de datos (o perdió la\n"
    "     conexión con ella) o dejó la importación de la cuenta a medias\n"
    "  2  una opción está mal escrita o le falta su valor, el archivo de\n"
    "     --parametros-archivo no se puede usar, o falta o está mal la sección\n"
    "     [oauth NOMBRE] de recepcion.conf (o el proveedor rechaza la aplicación)\n"
    "  3  funcionó, pero no todo pasó: algún mensaje quedó sin importar o apartado,\n"
    "     o una respuesta automática no se envió\n"
    "     (cada uno tiene su línea en CVERR.LOG)\n"
    "  4  --token, --autorizar: falta la autorización (nunca se hizo, el proveedor la\n"
    "     revocó o caducó, o se denegó): autorice con --autorizar NOMBRE\n"
    "  5  --token, --autorizar: no se pudo hablar con el proveedor o falló por un\n"
    "     momento: vuelva a intentarlo más tarde\n"
    "  (--token y --autorizar terminan con 1 si no pueden usar su almacén de tokens)\n";

bool LeerOpciones(const QStringList& argumentos, Opciones& o, QTextStream& err) {
    bool otras = false;  // an option other than --autorizar and --token
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        // Index 0 is the program itself. A word starting with a single "-" is not an option here:
        // it joins the parameter line.
        if (!a.startsWith(QStringLiteral("--"))) {
            o.parametros << a;
            continue;
        }
        // valor takes the next argument and moves i past it, so the loop never reads it as an
        // option or a parameter: "--recibir c1 X" gives cuenta c1 and parameter X. A repeated
        // option keeps its last value.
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
        // These two do not set otras, so the check after the walk can tell whether they stood
        // alone.
        if (a == QLatin1String("--autorizar") || a == QLatin1String("--token")) {
            if (!valor(a == QLatin1String("--token") ? o.token : o.autorizar)) return false;
            continue;
        }
        otras = true;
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
            // A relative folder is made absolute against the working directory at parse time.
            qputenv("RECEPCION_CORREO", QDir(carpeta).absolutePath().toUtf8());
        } else if (a == QLatin1String("--datos")) {
            if (!valor(carpeta)) return false;
            qputenv("RECEPCION_DATOS", QDir(carpeta).absolutePath().toUtf8());
        } else if (a == QLatin1String("--parametros-archivo")) {
            if (!valor(o.archivoParametros)) return false;
        } else {
            // The first unknown option stops the walk; main then prints Uso and ends with
            // OpcionesMal, 2.
            err << QStringLiteral("Opción desconocida: %1\n").arg(a);
            return false;
        }
    }
    // They stand alone in the mbsync and recepcion.conf lines that run them.
    if (!o.autorizar.isEmpty() || !o.token.isEmpty()) {
        // Checked after the walk, so an unknown option later on is reported first. "--token n
        // --desatendido" fails on otras, "--token n x" on the parameter, "--token a --autorizar b"
        // on the pair.
        if (otras || !o.parametros.isEmpty() || (!o.autorizar.isEmpty() && !o.token.isEmpty())) {
            err << QStringLiteral("Las opciones --autorizar y --token van solas, con su nombre\n");
            return false;
        }
    }
    if (!o.parametros.isEmpty() && !o.archivoParametros.isEmpty()) {
        err << QStringLiteral("La línea de parámetros va en los argumentos o en --parametros-archivo, no en los dos\n");
        return false;
    }
    return true;
}

namespace {

// The file's text, or an empty string and the reason. Checked on the open
// descriptor, so what is checked is what is read.
QString LeerArchivoPrivado(const QString& ruta, QString& motivo) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, which the S_ISREG check
    // then refuses; O_CLOEXEC keeps the descriptor from any program started later.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        motivo = platform::runtime::DescripcionFalloSistema(errno);
        return QString();
    }
    QFile archivo;
    struct stat st{};
    // The checks run in order and the first to fail sets motivo. Mode 0644 gives 0644 & 077 = 044,
    // refused, and the message shows "644": the low nine bits in octal, padded to three digits.
    if (::fstat(fd, &st) != 0) motivo = platform::runtime::DescripcionFalloSistema(errno);
    else if (!S_ISREG(st.st_mode)) motivo = QStringLiteral("no es un archivo normal");
    else if (st.st_uid != ::geteuid()) motivo = QStringLiteral("no es del usuario que ejecuta el programa");
    else if (st.st_mode & 077)
        motivo = QStringLiteral("otros usuarios pueden leerlo o escribirlo (permisos %1; déjelo en 600: chmod 600 %2)")
                     .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'))
                     .arg(ruta);
    else if (!archivo.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        motivo = archivo.errorString();
    // archivo is open only when every check passed and its open worked; otherwise motivo holds why
    // and the descriptor is closed here by hand.
    if (!archivo.isOpen()) {
        ::close(fd);
        return QString();
    }
    // A parameter line is short; a huge file is a mistake, not a line.
    const QByteArray bytes = archivo.read(64 * 1024);
    QStringList lineas;
    // Lines are trimmed, blank ones dropped, the rest joined by one blank: "@Server=;\n\n
    // @DbName=X;\n" becomes "@Server=; @DbName=X;". An empty file gives an empty line and no
    // motivo, which LeerLineaParametros accepts.
    for (const QString& l : QString::fromUtf8(bytes).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lineas << l.trimmed();
    return lineas.join(QLatin1Char(' '));
}

// Only the first "@Password=", in any case, is looked at; its value runs to the next ';' and is
// trimmed. "@Password=;" gives false, "@password= x ;" gives true.
bool TieneContrasena(const QString& linea) {
    const QString clave = QStringLiteral("@Password=");
    const qsizetype i = linea.indexOf(clave, 0, Qt::CaseInsensitive);
    if (i < 0) return false;
    return !linea.mid(i + clave.size()).section(QLatin1Char(';'), 0, 0).trimmed().isEmpty();
}

}  // namespace

bool LeerLineaParametros(Opciones& o, QTextStream& err) {
    if (!o.parametros.isEmpty()) {
        o.linea = o.parametros.join(QLatin1Char(' '));
        // A warning only: the line is kept and used.
        if (TieneContrasena(o.linea))
            err << QStringLiteral("Aviso: la contraseña de la línea de parámetros está en los argumentos, que "
                                  "cualquier usuario del equipo puede ver; use --parametros-archivo o "
                                  "RECEPCION_PARAMETROS\n");
    } else if (!o.archivoParametros.isEmpty()) {
        QString motivo;
        o.linea = LeerArchivoPrivado(o.archivoParametros, motivo);
        if (!motivo.isEmpty()) {
            err << QStringLiteral("No se usa el archivo de parámetros %1: %2\n").arg(o.archivoParametros, motivo);
            return false;
        }
    } else {
        o.linea = qEnvironmentVariable("RECEPCION_PARAMETROS");
    }
    // Reached on every path except the refused file, whichever source gave the line, so a variable
    // set alongside arguments or a file is dropped as well.
    qunsetenv("RECEPCION_PARAMETROS");
    return true;
}

}  // namespace programa
