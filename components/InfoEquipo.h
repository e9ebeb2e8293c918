#pragma once
// Facts about the workstation.
#include <QString>

#include <functional>

namespace components {

// Opens a file with the desktop's program for it; true when it was handed over.
using AbridorArchivos = std::function<bool(const QString& ruta)>;
// The window sets the desktop's; without a window nothing is opened.
void EstablecerAbridorArchivos(AbridorArchivos abridor);

class InfoEquipo {
public:
    QString NombrePC() const;
    // A second identifying text: the machine's unique id where the system has one.
    QString IdentidadEquipo() const;
    // The folder used for temporary files when TEMP and TMP give none.
    QString CarpetaEquipo() const;
    // Opens the file with its associated program; the result is not used.
    void EjecutarArchivo(long, const QString&, const QString& ruta, const QString&, const QString&,
                         int modo, long& resultado) const;
};

}  // namespace components
