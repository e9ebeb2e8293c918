/*
 * Answers every prompt without an operator by taking the most cautious button the style offers,
 * and when registrar_ is set it writes the prompt and its answer to standard error.
 */
#include "platform/ui/RespondedorDesatendido.h"

#include "platform/ui/MsgBox.h"

#include <QList>
#include <QTextStream>

#include <cstdio>

namespace platform::ui {

int RespondedorDesatendido::Responder(const Pregunta& pregunta) {
    const QList<int> botones = BotonesDeEstilo(pregunta.estilo);
    // The order of preference is Abort, then Cancel, then No, and otherwise the first button:
    // YesNoCancel gives Cancel, and OKOnly gives OK.
    int respuesta = botones.first();
    if (botones.contains(Respuesta::Abort)) respuesta = Respuesta::Abort;
    else if (botones.contains(Respuesta::Cancel)) respuesta = Respuesta::Cancel;
    else if (botones.contains(Respuesta::No)) respuesta = Respuesta::No;
    if (registrar_) {
        QTextStream err(stderr);
        QString texto = pregunta.texto;
        // Line breaks become spaces, so each logged prompt takes one line.
        texto.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        err << QStringLiteral("[aviso] ") << pregunta.titulo << QStringLiteral(": ") << texto
            << QStringLiteral(" -> ") << NombreRespuesta(respuesta) << Qt::endl;
    }
    return respuesta;
}

}  // namespace platform::ui
