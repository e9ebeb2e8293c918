/*
 * Answers questions about the workstation from Qt's system information, and opens files through
 * one opener function shared by the process. EstablecerAbridorArchivos replaces that opener; until
 * it is set, nothing is opened.
 */
#include "components/InfoEquipo.h"

#include <QDir>
#include <QSysInfo>

namespace components {

namespace {
AbridorArchivos& Abridor() {
    static AbridorArchivos abridor;
    return abridor;
}
}  // namespace

void EstablecerAbridorArchivos(AbridorArchivos abridor) { Abridor() = std::move(abridor); }

QString InfoEquipo::NombrePC() const {
    const QString nombre = QSysInfo::machineHostName();
    // An empty host name gives the fixed name EQUIPO.
    return nombre.isEmpty() ? QStringLiteral("EQUIPO") : nombre;
}

QString InfoEquipo::IdentidadEquipo() const {
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::kernelType() : QString::fromLatin1(id);
}

QString InfoEquipo::CarpetaEquipo() const { return QDir::tempPath(); }

void InfoEquipo::EjecutarArchivo(long, const QString&, const QString& ruta, const QString&,
                                 const QString&, int, long& resultado) const {
    // Callers quote a path with blanks, as the old shell wanted; a URL must not.
    QString limpia = ruta.trimmed();
    if (limpia.size() >= 2 && limpia.startsWith(QLatin1Char('"')) && limpia.endsWith(QLatin1Char('"')))
        limpia = limpia.mid(1, limpia.size() - 2);
    // Gives 33 only when an opener is set and accepts the path, and 2 otherwise.
    resultado = Abridor() && Abridor()(limpia) ? 33 : 2;
}

}  // namespace components
