#pragma once
// The reception window: its controls, its load and the "Cancelar" button.
// The reception cycle runs on it (CicloRecepcion) and tells it what happens.
#include "reception/VistaRecepcion.h"

#include <QHash>
#include <QRect>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace reception {
class CicloRecepcion;
}

namespace ventana {

class Form1 : public QWidget, public reception::VistaRecepcion {
    Q_OBJECT
public:
    explicit Form1(QWidget* padre = nullptr);
    ~Form1() override;

    // The load sequence. Start-up may end the program inside it.
    void Cargar();
    // The load, then the window shown: nothing in it can be pressed while
    // start-up may still be asking the operator.
    void Abrir();

    // The combo box's text: the account "Recibir" imports.
    QString TextoCuentas() const;
    void SetTextoCuentas(const QString& texto);
    QString CarpetaAdjuntos() const;
    // "Recibir" pressed with the combo box showing cuenta.
    bool Recibir(const QString& cuenta);

    // VistaRecepcion
    void MostrarCuentas(const QStringList& cuentas) override;
    void MostrarCuenta(const QString& cuenta) override;
    QString Estado() const override;
    void MostrarEstado(const QString& texto) override;
    bool EstadoALaVista() const override;
    void SetRangoBarra(int minimo, int maximo) override;
    void SetValorBarra(int valor) override;
    int MaximoBarra() const override;
    int ValorBarra() const override;
    bool Deshabilitado() const override;
    std::int16_t& CancelarRecepcion() override { return cancelarRecepcion_; }
    void RestablecerPuntero() override;
    void MarcarImportando(bool importando) override;

    reception::CicloRecepcion& Ciclo() { return *ciclo_; }
    QComboBox* CmbCuentas() const { return cmbCuentas_; }
    QTimer* Timer2() const { return timer2_; }
    QPushButton* CmdRecibir() const { return cmdRecibir_; }
    QCheckBox* ChkHabilitar() const { return chkHabilitar_; }
    QPushButton* Command1() const { return command1_; }

protected:
    void changeEvent(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void CrearControles();
    void AjustarAlTexto();
    void MostrarValorBarra();

    QPushButton* cmdRecibir_;
    QComboBox* cmbCuentas_;
    QLabel* lblStatus_;
    QProgressBar* pbMail_;
    // PbMail's value. Out of sight the bar is only told when the window is
    // shown again: hidden, each new value costs Qt a repaint request.
    int valorBarra_ = 0;
    QCheckBox* chkHabilitar_;
    QPushButton* cmdCancelar_;
    QPushButton* command2_;
    QPushButton* command1_;
    QTimer* timer2_;
    // Each visible control's place in the design, before fitting its text.
    QHash<QWidget*, QRect> diseno_;

    std::int16_t cancelarRecepcion_ = 0;
    std::unique_ptr<reception::CicloRecepcion> ciclo_;
};

}  // namespace ventana
