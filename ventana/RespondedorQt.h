#pragma once
// Answers through a modal QMessageBox.
#include "platform/ui/MsgBox.h"

namespace ventana {

class RespondedorQt : public platform::ui::Respondedor {
public:
    int Responder(const platform::ui::Pregunta& pregunta) override;
};

}  // namespace ventana
