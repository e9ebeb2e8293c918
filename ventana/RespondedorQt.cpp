/*
 * Shows a Pregunta as a modal QMessageBox and returns the Respuesta code of the button that was
 * pressed.
 */
#include "ventana/RespondedorQt.h"

#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace ventana {

using namespace platform::ui;

namespace {
QMessageBox::Icon Icono(int estilo) {
    // Only the bits in 0x70 choose the icon; the other style bits give the buttons and the
    // default.
    switch (estilo & 0x70) {
    case Estilo::Critical: return QMessageBox::Critical;
    case Estilo::Question: return QMessageBox::Question;
    case Estilo::Exclamation: return QMessageBox::Warning;
    case Estilo::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::ButtonRole Papel(int respuesta) {
    switch (respuesta) {
    case Respuesta::Cancel:
    case Respuesta::Abort: return QMessageBox::RejectRole;
    case Respuesta::No: return QMessageBox::NoRole;
    case Respuesta::Yes: return QMessageBox::YesRole;
    default: return QMessageBox::AcceptRole;
    }
}
}  // namespace

int RespondedorQt::Responder(const Pregunta& pregunta) {
    QMessageBox caja(Icono(pregunta.estilo), pregunta.titulo, pregunta.texto);
    std::map<QAbstractButton*, int> respuestas;
    const QList<int> botones = BotonesDeEstilo(pregunta.estilo);
    // Bits 8 and 9 give the default button's index: estilo 0x100 makes the second button the
    // default, and an index past the list sets none.
    const int porDefecto = (pregunta.estilo >> 8) & 3;
    for (int i = 0; i < botones.size(); ++i) {
        QPushButton* b = caja.addButton(NombreRespuesta(botones[i]), Papel(botones[i]));
        respuestas[b] = botones[i];
        if (i == porDefecto) caja.setDefaultButton(b);
    }
    caja.exec();
    // clickedButton gives no listed button when the box closes without one, so the search misses.
    auto it = respuestas.find(caja.clickedButton());
    if (it != respuestas.end()) return it->second;
    // Closed with Esc or the window button: Cancel where offered, else the last.
    return botones.contains(Respuesta::Cancel) ? Respuesta::Cancel : botones.last();
}

}  // namespace ventana
