#pragma once
// What the reception tells whoever shows it: the window, the unattended run,
// or a test. The reception never reads its inputs from here: the account,
// the attachments folder and the period come as arguments.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace reception {

class VistaRecepcion {
public:
    virtual ~VistaRecepcion() = default;

    // The accounts of the load, "Todas" first when there is any; the text is left empty.
    virtual void MostrarCuentas(const QStringList&) {}
    // The accounts of the load are shown to someone. Without a window they
    // are not even read: the query reads every row's account.
    virtual bool CuentasALaVista() const { return true; }
    // The account a tick is importing.
    virtual void MostrarCuenta(const QString&) {}
    // LblStatus caption, repainted at once.
    virtual QString Estado() const = 0;
    virtual void MostrarEstado(const QString& texto) = 0;
    // Someone can see LblStatus: the window is shown, not minimised, and
    // the program is not running unattended.
    virtual bool EstadoALaVista() const { return true; }
    // PbMail.
    virtual void SetRangoBarra(int minimo, int maximo) = 0;
    virtual void SetValorBarra(int valor) = 0;
    virtual int MaximoBarra() const = 0;
    virtual int ValorBarra() const = 0;
    // ChkHabilitar marked ("Deshabilitar"): the timer's work is off.
    virtual bool Deshabilitado() const = 0;
    // Window fields: true is -1, false 0.
    virtual std::int16_t& CancelarRecepcion() = 0;
    // The mouse pointer back to normal after a send.
    virtual void RestablecerPuntero() {}
    // An import starts or ends: "Recibir" is not offered while one runs.
    virtual void MarcarImportando(bool) {}
};

}  // namespace reception
