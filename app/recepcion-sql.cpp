// recepcion-sql: runs SQL against a database the program can open (the
// embedded one, a server, an ODBC data source) and prints what SELECTs
// return. Statements given with -e, and files of one statement per line,
// are in the dialect the program writes; a file written for the server's
// own client (";" and DELIMITER, or GO) is read and sent as that client
// does. The demo seeds its database with it; a server's tables can be
// created with it from schema/<server>/.
#include "platform/db/DialectoSqlServer.h"
#include "platform/db/GuionSql.h"
#include "platform/db/Motores.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

namespace {
const char* const Uso =
    "Uso: recepcion-sql [--datos CARPETA] [--crear] [--servidor SERVIDOR|ORIGEN_ODBC\n"
    "                    --usuario U [--pedir-password]] [--conexion CADENA_ODBC]\n"
    "                    BASE [ARCHIVO.sql | -e SENTENCIA]\n"
    "Ejecuta SQL sobre una base que el programa abre. Sin archivo lee las sentencias\n"
    "de la entrada estándar. -e y los archivos de una sentencia por línea van en el\n"
    "dialecto del programa; un archivo con sentencias terminadas en ';' (y DELIMITER)\n"
    "se lee como lo lee mariadb, y uno con líneas GO como sqlcmd: cada sentencia o lote\n"
    "entero, en el lenguaje del servidor.\n"
    "  --datos CARPETA  carpeta de las bases integradas (también RECEPCION_DATOS)\n"
    "  --crear          crea la base cuando no existe (sin esta opción solo abre una que exista)\n"
    "  --servidor S     servidor u origen de datos ODBC, como @Server de la línea\n"
    "  --usuario U      usuario del servidor\n"
    "  --pedir-password pide la contraseña en el terminal, sin mostrarla; sin esta\n"
    "                   opción se toma de la variable RECEPCION_PASSWORD\n"
    "  --password P     la contraseña en los argumentos: funciona, pero cualquier\n"
    "                   usuario del equipo la ve (ps); mejor las dos anteriores\n"
    "  --conexion C     cadena de conexión ODBC propia (Driver=…; o DSN=…;)\n"
    "  -h, --help       muestra esta ayuda\n";
// Asks for the password on the controlling terminal, without echo. Nothing
// when there is no terminal to ask on.
std::optional<QString> PedirPassword() {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios antes{};
    const bool eco = ::tcgetattr(tty, &antes) == 0;
    if (eco) {
        termios sinEco = antes;
        sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &sinEco);
    }
    const char pregunta[] = "Contraseña: ";
    [[maybe_unused]] ssize_t n = ::write(tty, pregunta, sizeof pregunta - 1);
    QByteArray linea;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n') linea.append(c);
    if (eco) ::tcsetattr(tty, TCSAFLUSH, &antes);
    n = ::write(tty, "\n", 1);
    ::close(tty);
    if (linea.endsWith('\r')) linea.chop(1);
    return QString::fromUtf8(linea);
}

// Runs one statement or batch: prints what a SELECT returns, and each error
// the database reports. Returns how many it reported.
// What a statement given by hand changed: an UPDATE that matched nothing
// must not look like one that worked.
void DecirFilasCambiadas(const platform::db::Conexion& c, const QString& s, QTextStream& out) {
    static const QStringList Cambian = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                        QStringLiteral("DELETE"), QStringLiteral("MERGE")};
    if (!c.Errors().Vacia() || c.FilasAfectadas() < 0 || !Cambian.contains(platform::db::PrimeraPalabra(s)))
        return;
    out << (c.FilasAfectadas() == 1 ? QStringLiteral("1 fila cambiada")
                                    : QStringLiteral("%1 filas cambiadas").arg(c.FilasAfectadas()))
        << "\n";
}

int Correr(platform::db::Conexion& c, const platform::db::PiezaGuion& pieza, QTextStream& out,
           QTextStream& err, bool decirFilas) {
    const QString& s = pieza.texto;
    if (platform::db::PrimeraPalabra(s) == QLatin1String("SELECT")) {
        platform::db::Recordset rs;
        rs.Open(s, c);
        QStringList cabecera;
        for (int i = 0; i < rs.FieldCount(); ++i) cabecera << rs.FieldName(i);
        out << cabecera.join(QLatin1Char('\t')) << "\n";
        for (; !rs.Eof(); rs.MoveNext()) {
            QStringList fila;
            for (int i = 0; i < rs.FieldCount(); ++i) {
                const QVariant v = rs.Fields(rs.FieldName(i)).Value();
                QString t = v.isValid() ? v.toString() : QStringLiteral("NULL");
                fila << t.replace(QLatin1Char('\n'), QLatin1Char(' '))
                            .replace(QLatin1Char('\r'), QLatin1Char(' '));
            }
            out << fila.join(QLatin1Char('\t')) << "\n";
        }
        return 0;
    }
    c.Ejecutar(s);
    if (decirFilas) DecirFilasCambiadas(c, s, out);
    // A file's statement is named by its line and its first line.
    const QString donde =
        pieza.linea > 0 ? QStringLiteral("en la línea %1: %2%3")
                              .arg(pieza.linea)
                              .arg(s.section(QLatin1Char('\n'), 0, 0).trimmed(),
                                   s.contains(QLatin1Char('\n')) ? QStringLiteral(" …") : QString())
                        : QStringLiteral("en: ") + s;
    for (int i = 0; i < c.Errors().Count(); ++i)
        err << "Error " << c.Errors().Item(i).NativeError << ": " << c.Errors().Item(i).Description
            << "\n  " << donde << "\n";
    return c.Errors().Count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    bool crear = false;
    bool pedirPassword = false;
    bool passwordEnArgumentos = false;
    platform::db::ParametrosConexion conexion;
    // Options come before the database's name; "-e" and what follows are the statement.
    while (!args.isEmpty() && args[0].startsWith(QLatin1Char('-'))) {
        const QString opcion = args.takeFirst();
        if (opcion == QLatin1String("-h") || opcion == QLatin1String("--help")) {
            out << Uso;
            return 0;
        }
        if (opcion == QLatin1String("--crear")) {
            crear = true;
            continue;
        }
        if (opcion == QLatin1String("--pedir-password")) {
            pedirPassword = true;
            continue;
        }
        // Every other option takes a value, and another option is not one.
        if (args.isEmpty() || args[0].startsWith(QStringLiteral("--"))) {
            err << "Opción desconocida o sin valor: " << opcion << "\n" << Uso;
            return 2;
        }
        const QString valor = args.takeFirst();
        if (opcion == QLatin1String("--datos")) qputenv("RECEPCION_DATOS", QDir(valor).absolutePath().toUtf8());
        else if (opcion == QLatin1String("--servidor")) conexion.servidor = valor;
        else if (opcion == QLatin1String("--usuario")) conexion.usuario = valor;
        else if (opcion == QLatin1String("--password")) {
            conexion.password = valor;
            passwordEnArgumentos = true;
        }
        else if (opcion == QLatin1String("--conexion")) conexion.textoConexion = valor;
        else {
            err << "Opción desconocida: " << opcion << "\n" << Uso;
            return 2;
        }
    }
    if (args.isEmpty()) {
        err << Uso;
        return 2;
    }
    if (passwordEnArgumentos && pedirPassword) {
        err << "--password y --pedir-password no van juntas\n";
        return 2;
    }
    if (passwordEnArgumentos) {
        err << "Aviso: la contraseña está en los argumentos, que cualquier usuario del equipo puede ver; "
               "use RECEPCION_PASSWORD o --pedir-password\n";
    } else if (pedirPassword) {
        const std::optional<QString> dada = PedirPassword();
        if (!dada) {
            err << "No hay un terminal donde pedir la contraseña; póngala en la variable RECEPCION_PASSWORD\n";
            return 2;
        }
        conexion.password = *dada;
    } else {
        conexion.password = qEnvironmentVariable("RECEPCION_PASSWORD");
    }
    conexion.base = args[0];
    // A mistyped name must not answer from a new, empty database.
    const bool embebida = conexion.servidor.isEmpty() && conexion.textoConexion.isEmpty();
    const QString archivo = platform::db::ArchivoBaseEmbebida(args[0]);
    if (embebida && !crear && !QFileInfo::exists(archivo)) {
        err << "La base de datos " << args[0] << " no existe (" << archivo << "). Para crearla use --crear.\n";
        return 1;
    }
    platform::db::EstablecerAvisoBaseNueva([&err](const QString& nueva) {
        err << "Base de datos integrada nueva: " << nueva << "\n";
    });
    QString texto;
    const bool porArgumento = args.size() >= 3 && args[1] == QLatin1String("-e");
    if (porArgumento) {
        texto = args.mid(2).join(QLatin1Char(' '));
    } else {
        QFile f;
        if (args.size() >= 2) f.setFileName(args[1]);
        const bool abierto = args.size() >= 2 ? f.open(QIODevice::ReadOnly)
                                              : f.open(stdin, QIODevice::ReadOnly);
        if (!abierto) {
            err << "No se puede leer " << args.value(1) << "\n";
            return 2;
        }
        texto = QString::fromUtf8(f.readAll());
    }
    using platform::db::FormaGuion;
    const platform::db::Guion guion = porArgumento
                                          ? platform::db::LeerGuion(texto, FormaGuion::Lineas)
                                          : platform::db::LeerGuion(texto);
    if (!guion.error.isEmpty()) {
        err << (args.size() >= 2 ? args[1] : QStringLiteral("entrada estándar")) << ": "
            << guion.error << "; no se ejecutó nada\n";
        return 2;
    }
    try {
        auto c = platform::db::AbrirConexion(conexion);
        c->SetDefaultDatabase(conexion.base);
        if (guion.forma != FormaGuion::Lineas) c->SetDialectoPropio(true);
        int fallos = 0;
        for (const platform::db::PiezaGuion& pieza : guion.piezas)
            for (int vez = 0; vez < pieza.veces; ++vez) fallos += Correr(*c, pieza, out, err, porArgumento);
        return fallos ? 1 : 0;
    } catch (const platform::runtime::ErrorSistema& e) {
        err << e.Descripcion << "\n";
        return 1;
    }
}
