// Test entry point for the layers that prompt the operator but show no
// window: QCoreApplication, prompts answered unattended unless a test
// scripts them, and no test ever exits.
#include "ApoyoAvisos.h"
#include "Fijar.h"
#include "platform/ui/RespondedorDesatendido.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    pruebas::FijarEntorno();
    const auto temporal = pruebas::FijarTemporal();
    QCoreApplication app(argc, argv);
    pruebas::FijarFinalizador();
    platform::ui::EstablecerRespondedor(
        std::make_shared<platform::ui::RespondedorDesatendido>(false));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
