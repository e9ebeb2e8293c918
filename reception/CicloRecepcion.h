#pragma once
// The reception cycle: "Recibir" of an account (or "Todas"), the timer tick
// over the known accounts, and the test button. Only one import runs at a time.
#include "reception/VistaRecepcion.h"

#include <QString>

namespace reception {

class CicloRecepcion {
public:
    explicit CicloRecepcion(VistaRecepcion& vista) : vista_(vista) {}

    // Where the imports save attachments, from the load.
    void EstablecerCarpetaAdjuntos(const QString& carpeta) { carpetaAdjuntos_ = carpeta; }
    const QString& CarpetaAdjuntos() const { return carpetaAdjuntos_; }

    // cuenta: the account to import, "Todas" for every known one. Returns
    // false when refused because an import is running.
    bool Recibir(const QString& cuenta);
    bool Tick();
    void Prueba();

    bool Importando() const { return importando_; }

private:
    // Every account present in V_MA_EMAILMOV, one after the other.
    void ImportarCuentasConocidas();

    VistaRecepcion& vista_;
    QString carpetaAdjuntos_;
    bool importando_ = false;
};

}  // namespace reception
