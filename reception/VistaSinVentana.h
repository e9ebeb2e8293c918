#pragma once
// The view of a run without a window: nobody looks at it, so it only keeps
// what the reception reads back (the bar, the cancel flag).
#include "reception/VistaRecepcion.h"

namespace reception {

class VistaSinVentana : public VistaRecepcion {
public:
    QString Estado() const override { return estado_; }
    void MostrarEstado(const QString& texto) override { estado_ = texto; }
    bool EstadoALaVista() const override { return false; }
    bool CuentasALaVista() const override { return false; }
    void SetRangoBarra(int minimo, int maximo) override {
        minimo_ = minimo;
        maximo_ = maximo;
    }
    void SetValorBarra(int valor) override {
        if (valor >= minimo_ && valor <= maximo_) valor_ = valor;
    }
    int MaximoBarra() const override { return maximo_; }
    int ValorBarra() const override { return valor_; }
    bool Deshabilitado() const override { return false; }
    std::int16_t& CancelarRecepcion() override { return cancelar_; }

private:
    QString estado_ = QStringLiteral("...");
    int minimo_ = 0, maximo_ = 100, valor_ = 0;
    std::int16_t cancelar_ = 0;
};

}  // namespace reception
