/*
 * Test helpers over the process environment and files: a scoped environment variable, readers of
 * fixture files under RUTA_DATOS_PRUEBA, a sparse-file grower, a peak-memory reading, and control
 * of child test servers through a behaviour file and their standard input.
 */
#include "ApoyoPruebas.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pruebas {

VariableEntorno::VariableEntorno(const char* nombre, const QString& valor)
    : nombre_(nombre), anterior_(qgetenv(nombre)), habia_(qEnvironmentVariableIsSet(nombre)) {
    if (valor.isNull()) qunsetenv(nombre);
    else qputenv(nombre, valor.toUtf8());
}

VariableEntorno::~VariableEntorno() {
    if (habia_) qputenv(nombre_.constData(), anterior_);
    else qunsetenv(nombre_.constData());
}

QString Python() {
    const QString elegido = qEnvironmentVariable("RECEPCION_PYTHON");
    if (!elegido.isEmpty()) return elegido;
    // Otherwise /usr/bin/python3 when it exists, else the bare name for a PATH lookup.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

QByteArray LeerArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray Esperado(const QString& nombre) {
    const QString ruta = QStringLiteral(RUTA_DATOS_PRUEBA "/esperado/") + nombre;
    if (!QFile::exists(ruta)) ADD_FAILURE() << "falta el archivo esperado " << ruta.toStdString();
    return LeerArchivo(ruta);
}

QString CarpetaCorreo() { return QStringLiteral(RUTA_DATOS_PRUEBA "/correo"); }

QByteArray Correo(const QString& nombre) {
    const QString ruta = CarpetaCorreo() + QLatin1Char('/') + nombre;
    if (!QFile::exists(ruta)) ADD_FAILURE() << "falta el correo " << ruta.toStdString();
    return LeerArchivo(ruta);
}

void EscribirArchivo(const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly)) f.write(contenido);
}

QStringList ArchivosBajo(const QString& carpeta) {
    QStringList archivos;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) archivos << QDir(carpeta).relativeFilePath(it.next());
    archivos.sort();
    return archivos;
}

long MaximoResidenteKB() {
    rusage uso{};
    // ru_maxrss is a peak that never drops; on Linux it is in kilobytes.
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

bool AgrandarConHueco(const QString& ruta, qint64 tamano) {
    // Read before the resize, which changes it, and set back afterwards.
    const QDateTime modificado = QFileInfo(ruta).lastModified();
    QFile f(ruta);
    return f.open(QIODevice::ReadWrite) && f.resize(tamano) &&
           f.setFileTime(modificado, QFileDevice::FileModificationTime);
}

void EscribirComportamiento(const QString& carpeta, const QJsonObject& comportamiento) {
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("comportamiento"));
    QFile archivo(ruta + QStringLiteral(".tmp"));
    if (archivo.open(QIODevice::WriteOnly)) archivo.write(QJsonDocument(comportamiento).toJson());
    archivo.close();
    // The old file is removed first because QFile::rename does not overwrite; writing to .tmp
    // first keeps a half-written file from being read under the final name.
    QFile::remove(ruta);
    QFile::rename(ruta + QStringLiteral(".tmp"), ruta);
}

void DetenerServidor(int entrada, pid_t proceso) {
    if (entrada >= 0) ::close(entrada);
    if (proceso <= 0) return;
    // 400 polls 50 ms apart give the child 20 s to exit after its input closes; only then is it
    // killed and reaped.
    for (int i = 0; i < 20000 / 50; ++i) {
        if (::waitpid(proceso, nullptr, WNOHANG) == proceso) return;
        ::usleep(50'000);
    }
    ::kill(proceso, SIGKILL);
    ::waitpid(proceso, nullptr, 0);
}

}  // namespace pruebas
