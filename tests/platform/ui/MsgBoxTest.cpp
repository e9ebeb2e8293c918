/*
 * Checks that MsgBox takes its answers from a scripted queue in order, then falls back to the
 * unattended responder once the queue is empty. Also checks that responder's fixed answer for each
 * style and the line it logs on stderr.
 */
#include "platform/ui/MsgBox.h"
#include "platform/ui/RespondedorDesatendido.h"
#include "ApoyoAvisos.h"

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(MsgBox, GuionRespondeEnOrdenYRegistra) {
    pruebas::PromptsGuionados guion;
    guion->Encolar(Respuesta::Retry);
    // The style is recorded as the sum of the two flags, which is checked below as 18.
    EXPECT_EQ(MsgBox(QStringLiteral("uno"), Estilo::AbortRetryIgnore + Estilo::Critical,
                     QStringLiteral("T")), Respuesta::Retry);
    // Queue empty: the unattended policy answers.
    EXPECT_EQ(MsgBox(QStringLiteral("dos"), Estilo::AbortRetryIgnore), Respuesta::Abort);
    ASSERT_EQ(guion->Preguntas().size(), 2);
    EXPECT_EQ(guion->Preguntas()[0].texto, QStringLiteral("uno"));
    EXPECT_EQ(guion->Preguntas()[0].estilo, 18);
    EXPECT_EQ(guion->Preguntas()[0].titulo, QStringLiteral("T"));
    EXPECT_FALSE(guion->Preguntas()[1].titulo.isEmpty());  // application name
}

TEST(MsgBox, PoliticaDesatendida) {
    RespondedorDesatendido r(false);
    struct Caso { int estilo; int respuesta; };
    // Raw style numbers are paired with raw answer numbers. Adding 16 or 64 leaves the answer as
    // it is for the low part, so 18 answers as 2 does and 64 as 0 does.
    const Caso casos[] = {{0, 1}, {64, 1}, {1, 2}, {2, 3}, {18, 3}, {3, 2}, {4, 7}, {5, 2}};
    for (const Caso& c : casos) EXPECT_EQ(r.Responder({QString(), c.estilo, QString()}), c.respuesta) << c.estilo;
}

// The unattended log names the answer as the dialog's button reads.
TEST(MsgBox, DesatendidoRegistraElNombreDeLaRespuesta) {
    RespondedorDesatendido r(true);
    struct Caso { int estilo; const char* nombre; };
    const Caso casos[] = {{Estilo::AbortRetryIgnore, "-> Anular"}, {Estilo::OKOnly, "-> Aceptar"},
                          {Estilo::YesNo, "-> No"}, {Estilo::RetryCancel, "-> Cancelar"}};
    for (const Caso& c : casos) {
        testing::internal::CaptureStderr();
        r.Responder({QStringLiteral("texto\r\nsegunda"), c.estilo, QStringLiteral("T")});
        const std::string salida = testing::internal::GetCapturedStderr();
        // The carriage return and the line feed each become a space, so the two lines read "texto
        // segunda".
        EXPECT_EQ(salida, std::string("[aviso] T: texto  segunda ") + c.nombre + "\n") << c.estilo;
    }
}
