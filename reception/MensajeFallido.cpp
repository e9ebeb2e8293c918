/*
 * Accounts for messages that were not stored or could not be read. Each function adds to one
 * counter of the run's result and may write a line to the warning log under the routine name
 * "LeerOutlook". PasarPorAlto also undoes the attempt's files and words its line from the failure
 * count that estado returns. The functions for items that are not mail and for messages that are
 * too large count every time, but log only when estado reports the first meeting.
 */
#include "reception/MensajeFallido.h"

#include "common/ReportarError.h"
#include "estado/Estado.h"
#include "estado/FallosImportacion.h"
#include "estado/NoEsCorreo.h"
#include "reception/ResultadoRecepcion.h"

#include <QDir>
#include <QFile>

namespace reception {

namespace {
const QString Rutina = QStringLiteral("LeerOutlook");

QString Error(const platform::runtime::ErrorSistema& e) {
    return QStringLiteral("error %1: %2").arg(e.Numero).arg(e.Descripcion);
}
}  // namespace

// Files are removed before the folder, because rmdir removes only an empty directory; a folder
// that still holds other files stays. Both are cleared, so a second call does nothing.
void IntentoMensaje::Deshacer() {
    for (const QString& archivo : archivos) QFile::remove(archivo);
    archivos.clear();
    if (!carpetaCreada.isEmpty()) QDir().rmdir(carpetaCreada);
    carpetaCreada.clear();
}

void PasarPorAlto(const QString& cuenta, const QString& entrada, const platform::runtime::ErrorSistema& error,
                  IntentoMensaje& intento) {
    intento.Deshacer();
    ++Resultado().pasados;
    // The returned count picks the wording: zero or less means the attempt could not be counted.
    // Up to the limit it is an ordinary attempt. Above it, the message was already set aside and
    // this was its daily retry. With a limit of 3, counts 1 to 3 read "intento n de 3" and 4 reads
    // "sigue apartado".
    const int fallos = estado::AnotarFallo(cuenta, entrada);
    QString intentos;
    if (fallos <= 0)
        intentos =
            QStringLiteral(" (no se pudo contar el intento en %1)").arg(estado::ArchivoEstado());
    else if (fallos <= estado::IntentosAntesDeApartar)
        intentos =
            QStringLiteral(" (intento %1 de %2)").arg(fallos).arg(estado::IntentosAntesDeApartar);
    else
        intentos = QStringLiteral(" (intento diario de un mensaje apartado; sigue apartado)");
    common::AnotarAviso(QStringLiteral("Cuenta %1: mensaje %2 no importado, se sigue con el siguiente; %3%4")
                            .arg(cuenta, entrada, Error(error), intentos),
                        Rutina);
    // Only the count that equals the limit writes this line, so later daily retries do not repeat
    // it.
    if (fallos == estado::IntentosAntesDeApartar)
        common::AnotarAviso(
            QStringLiteral("Cuenta %1: mensaje %2 apartado tras %3 intentos fallidos; se intentará "
                           "de nuevo una vez al día, o en cuanto se ejecute recepcion-email "
                           "--reintentar %1")
                .arg(cuenta, entrada)
                .arg(fallos),
            Rutina);
}

void AnotarFalloTrasGuardar(const QString& cuenta, const QString& entrada,
                            const platform::runtime::ErrorSistema& error) {
    ++Resultado().pasados;
    common::AnotarAviso(QStringLiteral("Cuenta %1: mensaje %2 guardado, pero sus órdenes no terminaron; %3")
                            .arg(cuenta, entrada, Error(error)),
                        Rutina);
}

void AnotarNoEsCorreo(const QString& cuenta, const QString& entrada, const QString& ruta) {
    ++Resultado().noSonCorreo;
    if (!estado::PrimeraVezNoEsCorreo(cuenta, entrada)) return;
    common::AnotarAviso(
        QStringLiteral("Cuenta %1: el archivo %2 del buzón no es un mensaje de correo y no se importa").arg(cuenta, ruta),
        Rutina);
}

void AnotarDemasiadoGrande(const QString& cuenta, const QString& entrada, const QString& ruta,
                           qint64 tamano, qint64 maximo) {
    ++Resultado().demasiadoGrandes;
    if (!estado::PrimeraVezDemasiadoGrande(cuenta, entrada)) return;
    // One MB is 1 << 20 bytes, shown with one decimal: 5,242,880 bytes gives "5.0".
    const auto megas = [](qint64 bytes) {
        return QString::number(double(bytes) / (1 << 20), 'f', 1);
    };
    common::AnotarAviso(
        QStringLiteral(
            "Cuenta %1: el mensaje del archivo %2 mide %3 MB, más que EMAIL_TAMANO_MAXIMO "
            "(%4 MB), y no se importa")
            .arg(cuenta, ruta, megas(tamano), megas(maximo)),
        Rutina);
}

void AnotarOmitidos(const QString& cuenta, const QStringList& omitidos) {
    // An empty list writes no line.
    if (omitidos.isEmpty()) return;
    common::AnotarAviso(QStringLiteral("Cuenta %1: %2 entradas del buzón no son archivos normales y no se leen: %3")
                            .arg(cuenta)
                            .arg(omitidos.size())
                            .arg(omitidos.join(QStringLiteral(", "))),
                        Rutina);
}

}  // namespace reception
