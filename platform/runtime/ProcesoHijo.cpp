#include "platform/runtime/ProcesoHijo.h"

#include "platform/runtime/Entorno.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::runtime {

namespace {

constexpr int PasoMs = 50;

// argv and envp for posix_spawn, alive as long as this object.
class ListaC {
public:
    explicit ListaC(const QStringList& lista) {
        for (const QString& s : lista) datos_.push_back(QFile::encodeName(s));
        for (QByteArray& d : datos_) punteros_.push_back(d.data());
        punteros_.push_back(nullptr);
    }
    char* const* Punteros() { return punteros_.data(); }

private:
    std::vector<QByteArray> datos_;
    std::vector<char*> punteros_;
};

struct Usuario {
    QString nombre, inicio;
};

Usuario UsuarioActual() {
    std::vector<char> memoria(16384);
    passwd pw{};
    passwd* hallado = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, memoria.data(), memoria.size(), &hallado) != 0 || !hallado)
        return {};
    return {QFile::decodeName(pw.pw_name), QFile::decodeName(pw.pw_dir)};
}

QString Valor(const QStringList& entorno, const QString& nombre) {
    const QString prefijo = nombre + u'=';
    for (const QString& v : entorno)
        if (v.startsWith(prefijo)) return v.mid(prefijo.size());
    return {};
}

// execvp would search the program's own PATH; the child's is the one that counts.
QString Resolver(const QString& programa, const QStringList& entorno) {
    if (programa.isEmpty()) return {};
    if (programa.contains(u'/')) return programa;
    for (const QString& carpeta :
         Valor(entorno, QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts)) {
        const QFileInfo f(QDir(carpeta).filePath(programa));
        if (f.isFile() && f.isExecutable()) return f.filePath();
    }
    return {};
}

// Some process of the group still runs. A zombie does not count: once its
// parent is gone only init reaps it, and not every init does.
bool GrupoVivo(pid_t grupo) {
    if (::kill(-grupo, 0) != 0) return false;
    const QStringList procesos =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (procesos.isEmpty()) return true;  // no /proc: believe kill
    for (const QString& p : procesos) {
        bool numero = false;
        p.toInt(&numero);
        if (!numero) continue;
        QFile f(QStringLiteral("/proc/") + p + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // "pid (comm) S ppid pgrp ...": comm may hold blanks and parentheses.
        const QList<QByteArray> campos = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 2 && campos[2].toLongLong() == grupo && campos[0] != "Z" &&
            campos[0] != "X")
            return true;
    }
    return false;
}

}  // namespace

QStringList EntornoHijo() {
    const QProcessEnvironment propio = QProcessEnvironment::systemEnvironment();
    const Usuario usuario = UsuarioActual();
    QStringList entorno;
    const auto poner = [&](const QString& nombre, const QString& valor) {
        if (!valor.isEmpty()) entorno << nombre + u'=' + valor;
    };
    poner(QStringLiteral("PATH"),
          propio.value(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin")));
    poner(QStringLiteral("HOME"), propio.value(QStringLiteral("HOME"), usuario.inicio));
    // Who runs it is the account, not what the environment claims.
    poner(QStringLiteral("USER"),
          usuario.nombre.isEmpty() ? propio.value(QStringLiteral("USER")) : usuario.nombre);
    poner(QStringLiteral("LOGNAME"),
          usuario.nombre.isEmpty() ? propio.value(QStringLiteral("LOGNAME")) : usuario.nombre);
    poner(QStringLiteral("LANG"), propio.value(QStringLiteral("LANG")));
    poner(QStringLiteral("TZ"), propio.value(QStringLiteral("TZ")));
    for (const QString& nombre : propio.keys())
        if (nombre.startsWith(QLatin1String("LC_"))) poner(nombre, propio.value(nombre));
    for (const char* nombre : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                               "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString valor = propio.value(QLatin1String(nombre));
        if (!valor.isEmpty() && QFileInfo(valor).isDir()) poner(QLatin1String(nombre), valor);
    }
    return entorno;
}

ResultadoHijo EjecutarHijo(const OrdenHijo& orden) {
    ResultadoHijo r;
    const QStringList entorno = EntornoHijo();
    const QString programa = Resolver(orden.argumentos.value(0), entorno);
    if (programa.isEmpty()) {
        r.errorArranque = ENOENT;
        return r;
    }
    QString carpeta = orden.carpeta;
    if (carpeta.isEmpty()) {
        carpeta = Valor(entorno, QStringLiteral("HOME"));
        if (!QFileInfo(carpeta).isDir()) carpeta = QStringLiteral("/");
    }

    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        r.errorArranque = errno;
        return r;
    }
    int tuboErrores[2] = {-1, -1};
    if (orden.erroresAparte && ::pipe2(tuboErrores, O_CLOEXEC) != 0) {
        r.errorArranque = errno;
        ::close(tubo[0]);
        ::close(tubo[1]);
        return r;
    }
    const QByteArray carpetaC = QFile::encodeName(carpeta);
    const QByteArray programaC = QFile::encodeName(programa);
    ListaC argv(orden.argumentos);
    ListaC envp(entorno);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acciones, orden.erroresAparte ? tuboErrores[1] : tubo[1],
                                     STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&acciones, carpetaC.constData());
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    // A session of its own: its own process group, and no terminal to ask a password on.
    posix_spawnattr_setflags(&atributos,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t senales;
    sigemptyset(&senales);
    posix_spawnattr_setsigmask(&atributos, &senales);
    sigfillset(&senales);
    posix_spawnattr_setsigdefault(&atributos, &senales);
    pid_t pid = 0;
    const int fallo = ::posix_spawn(&pid, programaC.constData(), &acciones, &atributos,
                                    argv.Punteros(), envp.Punteros());
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (tuboErrores[1] >= 0) ::close(tuboErrores[1]);
    if (fallo != 0) {
        ::close(tubo[0]);
        if (tuboErrores[0] >= 0) ::close(tuboErrores[0]);
        r.errorArranque = fallo;
        return r;
    }
    // Each pipe read into its buffer; the second only with erroresAparte.
    struct Lectura {
        int fd;
        QByteArray* destino;
        bool abierta;
    };
    Lectura lecturas[2] = {{tubo[0], &r.salida, true},
                           {tuboErrores[0], &r.errores, tuboErrores[0] >= 0}};
    for (const Lectura& l : lecturas)
        if (l.abierta) ::fcntl(l.fd, F_SETFL, ::fcntl(l.fd, F_GETFL) | O_NONBLOCK);

    // What is there now; a bounded amount per call, so a child that floods
    // its output cannot hold the loop.
    const auto leer = [&] {
        char trozo[8192];
        for (Lectura& l : lecturas) {
            for (int vueltas = 0; l.abierta && vueltas < 128; ++vueltas) {
                const ssize_t n = ::read(l.fd, trozo, sizeof trozo);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                if (n == 0) {
                    l.abierta = false;
                    break;
                }
                const qsizetype cabe = qMin<qsizetype>(n, orden.limiteSalida - l.destino->size());
                if (cabe > 0) l.destino->append(trozo, cabe);
                if (cabe < n) r.salidaCortada = true;
            }
        }
    };
    const auto esperar = [&] {
        if (orden.alEsperar)
            orden.alEsperar();
        else
            DoEvents();
        pollfd p[2];
        nfds_t cuantos = 0;
        for (const Lectura& l : lecturas)
            if (l.abierta) p[cuantos++] = {l.fd, POLLIN, 0};
        ::poll(p, cuantos, PasoMs);
    };

    // The child is reaped only at the very end: until then its zombie keeps
    // the group's number taken, so a signal to the group cannot reach
    // another program that got that number.
    bool salio = false;
    const auto haSalido = [&] {
        if (salio) return true;
        siginfo_t info{};
        const int w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        // ECHILD: reaped by someone else (SIGCHLD ignored).
        salio = (w == 0 && info.si_pid == pid) || (w < 0 && errno == ECHILD);
        return salio;
    };
    r.fin = ResultadoHijo::Fin::Terminado;
    QElapsedTimer reloj;
    reloj.start();
    while (true) {
        leer();
        if (haSalido()) break;
        if (orden.cancelar && orden.cancelar()) {
            r.fin = ResultadoHijo::Fin::Cancelado;
            break;
        }
        if (reloj.elapsed() >= orden.espera.count()) {
            r.fin = ResultadoHijo::Fin::Vencido;
            break;
        }
        esperar();
    }

    // The child's group goes with it: a grandchild left in the background,
    // or one that ignores SIGTERM, is killed after the grace.
    if (!salio || GrupoVivo(pid)) {
        ::kill(-pid, SIGTERM);
        QElapsedTimer gracia;
        gracia.start();
        while (gracia.elapsed() < orden.gracia.count()) {
            leer();
            if (haSalido() && !GrupoVivo(pid)) break;
            esperar();
        }
        if (!haSalido() || GrupoVivo(pid)) {
            ::kill(-pid, SIGKILL);
            // kill() returns before a busy machine has ended them: wait, so
            // nothing of the group is running when this returns.
            QElapsedTimer muerte;
            muerte.start();
            while (GrupoVivo(pid) && muerte.elapsed() < 5000) ::poll(nullptr, 0, 10);
        }
    }
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {}
    leer();
    for (const Lectura& l : lecturas)
        if (l.fd >= 0) ::close(l.fd);
    if (WIFEXITED(estado))
        r.codigo = WEXITSTATUS(estado);
    else if (WIFSIGNALED(estado))
        r.senal = WTERMSIG(estado);
    return r;
}

QString PrimerasLineas(const QByteArray& salida, int lineas, int maximo) {
    QStringList elegidas;
    for (QString linea : QString::fromLocal8Bit(salida).split(u'\n')) {
        for (QChar& c : linea)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                c = u' ';
        linea = linea.simplified();
        if (linea.isEmpty()) continue;
        elegidas << linea;
        if (elegidas.size() == lineas) break;
    }
    return elegidas.join(QStringLiteral(" | ")).left(maximo);
}

}  // namespace platform::runtime
