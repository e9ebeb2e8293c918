#pragma once
// A program the reception runs for a moment (the mail synchroniser, a token
// command), kept on a short leash: no shell, a minimal environment, stdin
// from /dev/null, its output read into a bounded buffer, and a process group
// of its own, so a time-out or a cancel ends everything it started.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace platform::runtime {

struct OrdenHijo {
    // The program first; without a '/' it is looked for in the child's PATH.
    QStringList argumentos;
    // Empty: HOME when it is a folder, else "/".
    QString carpeta;
    std::chrono::milliseconds espera{std::chrono::seconds(120)};
    // Between SIGTERM and SIGKILL to the group.
    std::chrono::milliseconds gracia{std::chrono::seconds(2)};
    qsizetype limiteSalida = 64 * 1024;
    // stderr kept apart in ResultadoHijo::errores (bounded the same way),
    // for a child whose stdout is data: a token must not mix with a warning.
    bool erroresAparte = false;
    // Asked every 50 ms while the child runs; true stops it.
    std::function<bool()> cancelar;
    // Called every 50 ms while the child runs; empty: DoEvents, so a window stays answering.
    std::function<void()> alEsperar;
};

struct ResultadoHijo {
    enum class Fin { Terminado, NoArranco, Vencido, Cancelado };
    Fin fin = Fin::NoArranco;
    int codigo = 0;         // exit status when it ended by itself
    int senal = 0;          // the signal that ended it, 0 when it exited
    int errorArranque = 0;  // errno when it did not start
    // stdout and stderr as written, merged; only the first limiteSalida bytes.
    // With erroresAparte, stdout only, and stderr in errores.
    QByteArray salida;
    QByteArray errores;
    bool salidaCortada = false;

    bool Correcto() const { return fin == Fin::Terminado && senal == 0 && codigo == 0; }
};

// Runs the order and waits for it, yielding as it goes. Whatever is left of
// the child's group when it ends (a grandchild in the background) is ended too.
ResultadoHijo EjecutarHijo(const OrdenHijo& orden);

// The environment a child gets: PATH, HOME, USER, LOGNAME, LANG, LC_*, TZ and
// the XDG_* folders that exist, each as "NOMBRE=valor". Nothing else of the
// program's environment (parameter line, passwords) reaches it.
QStringList EntornoHijo();

// The first non-empty lines of a child's output, control characters made
// blanks, joined by " | " and cut at maximo characters: one log line.
QString PrimerasLineas(const QByteArray& salida, int lineas = 3, int maximo = 300);

}  // namespace platform::runtime
