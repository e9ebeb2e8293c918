#pragma once
// Helpers shared by the tests: environment, files, and the exception that
// stands for the program ending.
#include "platform/runtime/Entorno.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace pruebas {

// FinalizarPrograma throws this in tests.
using ProgramaFinalizado = platform::runtime::ProgramaFinalizado;

// Sets an environment variable for the life of the object.
class VariableEntorno {
public:
    VariableEntorno(const char* nombre, const QString& valor);
    ~VariableEntorno();

private:
    QByteArray nombre_;
    QByteArray anterior_;
    bool habia_;
};

// The distribution's Python (where python3-aiosmtpd lives), or RECEPCION_PYTHON.
QString Python();

QByteArray LeerArchivo(const QString& ruta);
// A byte-exact output as it must be: tests/data/esperado/<nombre>. A missing
// file fails the test.
QByteArray Esperado(const QString& nombre);
// A message of the regression mail set: tests/data/correo/<nombre>. A missing
// file fails the test.
QByteArray Correo(const QString& nombre);
QString CarpetaCorreo();
void EscribirArchivo(const QString& ruta, const QByteArray& contenido);
// Every file under a folder, hidden ones too, relative to it and sorted.
QStringList ArchivosBajo(const QString& carpeta);
// The most memory the process has held so far, in kilobytes: what a call
// added to it shows that it read a large file into memory.
long MaximoResidenteKB();
// A message file grown to the given size with a hole, keeping its
// modification time: gigabytes that take no disk and no time to write.
bool AgrandarConHueco(const QString& ruta, qint64 tamano);

// For the test servers run as children (tests/data/servidor_*.py): the
// behaviour file they read at each request or connection, replaced whole;
// and the stop: closing their input ends them, a kill after 20 s.
void EscribirComportamiento(const QString& carpeta, const QJsonObject& comportamiento);
void DetenerServidor(int entrada, pid_t proceso);

}  // namespace pruebas

// Readable QString values in test failures.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
