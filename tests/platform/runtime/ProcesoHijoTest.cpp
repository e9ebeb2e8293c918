// A child run with real programs: its environment, its output, and the end
// of everything it started when it runs too long, is cancelled, or leaves
// something behind.
#include "platform/runtime/ProcesoHijo.h"
#include "ApoyoPruebas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace platform::runtime;
using namespace std::chrono_literals;

namespace {

// Every test command gets a 10 s wait and a 300 ms gracia; the group test later shortens espera to
// 1 s on its own copy.
OrdenHijo Orden(const QStringList& argumentos) {
    OrdenHijo orden;
    orden.argumentos = argumentos;
    orden.espera = 10s;
    orden.gracia = 300ms;
    return orden;
}

// Going through /bin/sh -c lets the test scripts use pipes, traps, redirections and background
// jobs.
OrdenHijo Sh(const QString& guion) {
    return Orden({QStringLiteral("/bin/sh"), QStringLiteral("-c"), guion});
}

// A zombie is gone too: its parent has died and init may never reap it.
bool Vivo(qint64 pid) {
    // A stat file that cannot be opened means the pid no longer exists, so it counts as not alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray texto = stat.readAll();
    // The state letter sits two bytes after the last ')', searched from the end because the
    // command name may itself hold parentheses: in "123 (sleep) S 1", ')' is at 10 and mid(12, 1)
    // is "S".
    return texto.mid(texto.lastIndexOf(')') + 2, 1) != "Z";
}

// Keeps the part before the first '=' of each line of env's output and skips lines with no '=';
// the sort only makes failure messages easier to read.
QStringList Nombres(const QByteArray& env) {
    QStringList nombres;
    for (const QByteArray& linea : env.split('\n'))
        if (linea.contains('=')) nombres << QString::fromUtf8(linea.left(linea.indexOf('=')));
    nombres.sort();
    return nombres;
}

}  // namespace

// Only the allowed names reach the child: not the parameter line, not a
// password, not a folder that does not exist.
TEST(ProcesoHijo, EntornoMinimo) {
    QTemporaryDir dir;
    // Both the parameter line and PGPASSWORD carry the word secreta, so one search of the output
    // shows whether either got through.
    pruebas::VariableEntorno parametros{"RECEPCION_PARAMETROS",
                                        QStringLiteral("@Password=secreta")};
    pruebas::VariableEntorno clave{"PGPASSWORD", QStringLiteral("secreta")};
    pruebas::VariableEntorno hora{"LC_TIME", QStringLiteral("es_ES.UTF-8")};
    pruebas::VariableEntorno config{"XDG_CONFIG_HOME", dir.path()};
    // The cache folder is a path inside the temporary folder that is never created; XDG_CACHE_HOME
    // is also absent from the allowed names below.
    pruebas::VariableEntorno cache{"XDG_CACHE_HOME", dir.filePath(QStringLiteral("no-existe"))};
    pruebas::VariableEntorno inicio{"HOME", dir.path()};
    // env prints exactly the environment the child received, so salida is that environment.
    const ResultadoHijo r = EjecutarHijo(Orden({QStringLiteral("env")}));
    ASSERT_TRUE(r.Correcto()) << r.salida.toStdString();
    const QStringList nombres = Nombres(r.salida);
    for (const QString& n : nombres) {
        // A name passes only if it starts with LC_ or is one of the listed names; anything else,
        // such as PGPASSWORD or XDG_CACHE_HOME, fails and is reported by name.
        const bool permitido =
            n.startsWith(QLatin1String("LC_")) || QStringList{QStringLiteral("PATH"),
                                                              QStringLiteral("HOME"),
                                                              QStringLiteral("USER"),
                                                              QStringLiteral("LOGNAME"),
                                                              QStringLiteral("LANG"),
                                                              QStringLiteral("TZ"),
                                                              QStringLiteral("XDG_CONFIG_HOME"),
                                                              QStringLiteral("XDG_DATA_HOME"),
                                                              QStringLiteral("XDG_STATE_HOME"),
                                                              QStringLiteral("XDG_RUNTIME_DIR")}
                                                      .contains(n);
        EXPECT_TRUE(permitido) << n.toStdString();
    }
    // An empty environment would pass the loop, so these checks confirm that allowed variables set
    // by the test do reach the child.
    EXPECT_TRUE(nombres.contains(QStringLiteral("LC_TIME")));
    EXPECT_TRUE(nombres.contains(QStringLiteral("XDG_CONFIG_HOME")));
    EXPECT_FALSE(r.salida.contains("secreta"));
    // The trailing newline makes the match exact, so a longer path that starts with the same
    // folder would not pass.
    EXPECT_TRUE(r.salida.contains("HOME=" + QFile::encodeName(dir.path()) + '\n'));
}

// A fixed folder, nothing to read on stdin, its own session (and group),
// and what the output and the status say; stderr apart when asked, each
// bounded.
TEST(ProcesoHijo, CarpetaEntradaSalidaYEstado) {
    QTemporaryDir dir;
    pruebas::VariableEntorno inicio{"HOME", dir.path()};
    // aparte asks for stderr separately, and errores is then its expected text; in the other cases
    // stderr is merged into salida.
    struct Caso {
        const char* guion;
        qsizetype limite;
        QByteArray salida;
        bool cortada;
        int codigo, senal;
        bool aparte = false;
        QByteArray errores = {};
    };
    // pwd must print the folder HOME points to; cat ends at once, so stdin is empty; the sixth
    // stat field is the session id, equal to $$ only when the shell leads its own session; kill -9
    // gives senal 9 with codigo 0.
    const Caso casos[] = {
        {"pwd", 1024, QFile::encodeName(dir.path()) + '\n', false, 0, 0},
        {"cat; echo fin", 1024, "fin\n", false, 0, 0},
        {"echo out; echo err >&2; exit 3", 1024, "out\nerr\n", false, 3, 0},
        {"[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ] && echo sesion propia", 1024,
         "sesion propia\n", false, 0, 0},
        {"echo primera; yes ruido | head -c 300000", 10, "primera\nru", true, 0, 0},
        {"kill -9 $$", 1024, "", false, 0, 9},
        {"echo out; echo err >&2; exit 3", 1024, "out\n", false, 3, 0, true, "err\n"},
        {"yes ruido | head -c 300000 >&2; echo dato", 10, "dato\n", true, 0, 0, true, "ruido\nruid"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.guion);
        OrdenHijo orden = Sh(QString::fromUtf8(c.guion));
        // With a limit of 10, "primera\n" takes 8 bytes and "ru" the last 2; in the last case
        // stderr alone is cut at "ruido\nruid" while "dato\n" fits stdout, so each stream has its
        // own limit.
        orden.limiteSalida = c.limite;
        orden.erroresAparte = c.aparte;
        const ResultadoHijo r = EjecutarHijo(orden);
        // Even the case killed by a signal counts as Terminado; codigo and senal tell how it
        // ended.
        EXPECT_EQ(r.fin, ResultadoHijo::Fin::Terminado);
        EXPECT_EQ(r.salida, c.salida);
        EXPECT_EQ(r.errores, c.errores);
        EXPECT_EQ(r.salidaCortada, c.cortada);
        EXPECT_EQ(r.codigo, c.codigo);
        EXPECT_EQ(r.senal, c.senal);
    }

    // A program that cannot be found never starts, and the errno from starting it is kept.
    const ResultadoHijo r = EjecutarHijo(Orden({QStringLiteral("no-existe-este-programa")}));
    EXPECT_EQ(r.fin, ResultadoHijo::Fin::NoArranco);
    EXPECT_EQ(r.errorArranque, ENOENT);
}

// Time-out, cancel, or a normal end that leaves a grandchild in the
// background: the whole group is gone when EjecutarHijo returns, even a
// grandchild that ignores SIGTERM.
TEST(ProcesoHijo, ElGrupoEnteroTermina) {
    struct Caso {
        const char* nombre;
        const char* guion;
        ResultadoHijo::Fin fin;
        bool cancelar;
    };
    // Each script prints the pid of a background sleep 300; trap '' TERM makes the shell, or the
    // subshell that execs sleep, ignore SIGTERM, and an ignored signal stays ignored across exec.
    const Caso casos[] = {
        {"plazo vencido", "trap '' TERM; sleep 300 & echo $!; wait", ResultadoHijo::Fin::Vencido,
         false},
        {"cancelado", "trap '' TERM; sleep 300 & echo $!; wait", ResultadoHijo::Fin::Cancelado,
         true},
        {"hijo terminado, nieto en segundo plano", "sleep 300 & echo $!",
         ResultadoHijo::Fin::Terminado, false},
        {"nieto que ignora TERM", "(trap '' TERM; exec sleep 300) & echo $!",
         ResultadoHijo::Fin::Terminado, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        OrdenHijo orden = Sh(QString::fromUtf8(c.guion));
        orden.espera = 1s;
        bool pedido = false;
        // The cancel comes from the event loop, as the window's button does.
        if (c.cancelar) QTimer::singleShot(200, [&pedido] { pedido = true; });
        orden.cancelar = [&pedido] { return pedido; };
        QElapsedTimer reloj;
        reloj.start();
        const ResultadoHijo r = EjecutarHijo(orden);
        // Five seconds is far below the 300 s sleep, so passing shows the processes were ended
        // rather than waited out.
        EXPECT_LT(reloj.elapsed(), 5000);
        EXPECT_EQ(r.fin, c.fin);
        bool numero = false;
        // The grandchild's pid is the only output; if it is not a number, the script failed before
        // its echo.
        const qint64 nieto = r.salida.trimmed().toLongLong(&numero);
        ASSERT_TRUE(numero) << r.salida.toStdString();
        // A zombie counts as gone, so a grandchild that was killed but not yet reaped still
        // passes.
        EXPECT_FALSE(Vivo(nieto)) << nieto;
    }
}

TEST(ProcesoHijo, PrimerasLineas) {
    struct Caso {
        QByteArray salida;
        QString esperado;
    };
    // Blank lines and \r are dropped and the first three non-blank lines are joined with " | ";
    // ESC and tab become spaces; 500 x's come back as 300; empty input gives a null string.
    const Caso casos[] = {
        {"", QString()},
        {"\n  \nIMAP error: authentication failed\r\nError: channel ventas: far side "
         "failed\nuno\ndos\n",
         QStringLiteral(
             "IMAP error: authentication failed | Error: channel ventas: far side failed | uno")},
        {"a\x1b[31mrojo\x1b[0m\tb\n", QStringLiteral("a [31mrojo [0m b")},
        {QByteArray(500, 'x'), QString(300, u'x')},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(PrimerasLineas(c.salida), c.esperado) << c.salida.toStdString();
}
