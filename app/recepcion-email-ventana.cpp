// recepcion-email-ventana: the window of recepcion-email, which starts it for
// every run that is not unattended. Opens the reception window and runs until
// it is closed, or, with --recibir, receives once with the window shown.
#include "app/Arranque.h"
#include "app/AutorizacionOAuth.h"
#include "app/Opciones.h"
#include "components/InfoEquipo.h"
#include "platform/runtime/Entorno.h"
#include "ventana/Form1.h"
#include "ventana/Pantalla.h"
#include "ventana/RespondedorQt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <memory>

#ifndef RUTA_PROGRAMA
#define RUTA_PROGRAMA "."
#endif

namespace {

// The folder of recepcion-email: the application folder is decided from it,
// as the program without a window decides it.
QString CarpetaDelPrograma() {
    const QString propia = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(propia + QStringLiteral("/recepcion-email"))) return propia;
    return QFileInfo(propia + QStringLiteral("/" RUTA_PROGRAMA)).canonicalFilePath();
}

}  // namespace

int main(int argc, char** argv) {
    if (!ventana::PrepararPantalla(argc, argv)) return programa::NoFunciono;
    auto guardiaPantalla = std::make_unique<ventana::GuardiaPantalla>();
    QApplication app(argc, argv);
    // Desktops match the window to its menu entry and icon by this name.
    QCoreApplication::setApplicationName(QStringLiteral("recepcion-email"));
    QGuiApplication::setDesktopFileName(QStringLiteral("recepcion-email"));
    guardiaPantalla.reset();
    platform::runtime::DecidirCarpetaAplicacion(CarpetaDelPrograma());
    platform::runtime::EstablecerNombreEjecutable(QStringLiteral("recepcion-email"));
    QTextStream err(stderr);
    programa::Opciones opciones;
    if (!programa::LeerOpciones(app.arguments(), opciones, err)) {
        err << QString::fromUtf8(programa::Uso);
        return programa::OpcionesMal;
    }
    QTextStream out(stdout);
    if (const auto salida = programa::AtenderOAuth(opciones, out, err)) return *salida;
    if (!programa::LeerLineaParametros(opciones, err)) return programa::OpcionesMal;
    programa::CrearCarpetaDatos();
    if (const auto salida = programa::Reintentar(opciones, err)) return *salida;
    programa::PrepararArranque(opciones);
    platform::ui::EstablecerRespondedor(std::make_shared<ventana::RespondedorQt>());
    // A trace the operator asks to see opens in the desktop's program for it.
    components::EstablecerAbridorArchivos(
        [](const QString& ruta) { return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta)); });

    ventana::Form1 ventana;
    ventana.Abrir();
    if (opciones.recibir)
        return programa::RecibirUnaVez(opciones.cuenta, [&] { ventana.Recibir(opciones.cuenta); }, err);
    return app.exec();
}
