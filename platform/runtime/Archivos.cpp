/*
 * Keeps a process-wide table of open files keyed by number (1..255), each holding its QFile,
 * normalised path and flush mode. Abrir opens input read-only and opens output through
 * AbrirArchivoPropio. It refuses a number already in use and a path already open under any number.
 * Escribir writes UTF-8 and flushes each write unless Diferir set the entry to buffer, in which
 * case VaciarDiferidos (called by DoEvents) flushes it. Cerrar drops the entry, whose QFile then
 * closes.
 */
#include "platform/runtime/Archivos.h"

#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/ErrorSistema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <unistd.h>

#include <map>
#include <memory>

namespace platform::runtime::Archivos {

namespace {
constexpr int Maximo = 255;

struct Abierto {
    std::unique_ptr<QFile> archivo;
    QString ruta;
    // When set, writes stay buffered until VaciarDiferidos.
    bool diferido = false;
};

std::map<int, Abierto>& Tabla() {
    static std::map<int, Abierto> tabla;
    return tabla;
}

QString Normalizada(const QString& ruta) {
    const QFileInfo info(ruta);
    // An absolute path, so "log.txt" and "./log.txt" share one key. Links are not resolved.
    return info.absoluteFilePath();
}

Abierto& Entrada(int numero) {
    auto it = Tabla().find(numero);
    if (it == Tabla().end()) Lanzar(Err::ArchivoIncorrecto);
    return it->second;
}
}  // namespace

// Returns the lowest unused number without reserving it. With 1 and 2 open it returns 3.
int Libre() {
    for (int n = 1; n <= Maximo; ++n)
        if (!Tabla().count(n)) return n;
    Lanzar(Err::DemasiadosArchivos);
}

void Abrir(int numero, const QString& ruta, Modo modo) {
    if (numero < 1 || numero > Maximo) Lanzar(Err::ArchivoIncorrecto);
    if (Tabla().count(numero)) Lanzar(Err::ArchivoYaAbierto);
    const QString clave = Normalizada(ruta);
    for (const auto& [n, a] : Tabla())
        if (a.ruta == clave) Lanzar(Err::ArchivoYaAbierto);
    if (ruta.isEmpty()) Lanzar(Err::ArchivoIncorrecto);
    auto archivo = std::make_unique<QFile>(ruta);
    if (modo == Modo::Input) {
        if (!archivo->open(QIODevice::ReadOnly))
            Lanzar(QFileInfo::exists(ruta) ? Err::ErrorAccesoRuta : Err::ArchivoNoEncontrado);
    } else {
        // What the program writes (log, traces) is its own: never through a
        // link, never into another user's file, and private when new.
        const int fd = AbrirArchivoPropio(ruta, modo == Modo::Append);
        if (fd < 0) Lanzar(Err::ErrorAccesoRuta);
        const QIODevice::OpenMode m = modo == Modo::Append ? QIODevice::Append : QIODevice::WriteOnly;
        // Once open succeeds the QFile owns fd; until then it must be closed by hand.
        if (!archivo->open(fd, m, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            Lanzar(Err::ErrorAccesoRuta);
        }
    }
    // Stored only after a successful open, so a failed Abrir leaves the number free.
    Tabla()[numero] = Abierto{std::move(archivo), clave};
}

void Escribir(int numero, const QString& texto) {
    Abierto& a = Entrada(numero);
    const QByteArray bytes = texto.toUtf8();
    // A short write throws.
    if (a.archivo->write(bytes) != bytes.size()) Lanzar(Err::ErrorEntradaSalida);
    if (!a.diferido) a.archivo->flush();
}

void Diferir(int numero) { Entrada(numero).diferido = true; }

void VaciarDiferidos() {
    for (auto& [n, a] : Tabla())
        if (a.diferido) a.archivo->flush();
}

void EscribirLinea(int numero, const QString& texto) {
    // Lines end in CRLF.
    Escribir(numero, texto + QStringLiteral("\r\n"));
}

void Cerrar(int numero) {
    // An unknown number is ignored. Destroying the QFile flushes and closes it.
    Tabla().erase(numero);
}

void CerrarTodos() {
    Tabla().clear();
}

bool EstaAbierto(int numero) {
    return Tabla().count(numero) != 0;
}

QString Ruta(int numero) {
    auto it = Tabla().find(numero);
    return it == Tabla().end() ? QString() : it->second.ruta;
}

}  // namespace platform::runtime::Archivos
