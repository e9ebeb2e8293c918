// recepcion-email: the reception without a window. An unattended run
// (--desatendido) loads, receives and ends here, on QCoreApplication, with no
// window library loaded; any other run becomes the window program, which
// reads the same command line. Arguments that start with "--" are the
// program's own options; the rest, joined by blanks, is the parameter line.
#include "app/Arranque.h"
#include "app/AutorizacionOAuth.h"
#include "app/Opciones.h"
#include "common/Contexto.h"
#include "common/Ranura.h"
#include "platform/runtime/Entorno.h"
#include "platform/ui/RespondedorDesatendido.h"
#include "reception/CargarRecepcion.h"
#include "reception/CicloRecepcion.h"
#include "reception/VistaSinVentana.h"

#include <QCoreApplication>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#ifndef RUTA_VENTANA
#define RUTA_VENTANA "."
#endif

namespace {

bool Tiene(int argc, char** argv, const char* argumento) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], argumento) == 0) return true;
    return false;
}

// The window program: beside this one in the build tree, under libexec once
// installed. The process becomes it, keeping its number and its arguments.
int AbrirVentana(char** argv) {
    char propio[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", propio, sizeof propio - 1);
    std::string carpeta = ".";
    if (n > 0) {
        propio[n] = '\0';
        carpeta.assign(propio);
        carpeta.erase(carpeta.rfind('/'));
    }
    for (const std::string& ruta : {carpeta + "/recepcion-email-ventana",
                                    carpeta + "/" RUTA_VENTANA "/recepcion-email-ventana"}) {
        if (access(ruta.c_str(), X_OK) == 0) {
            execv(ruta.c_str(), argv);
            break;
        }
    }
    std::fprintf(stderr, "recepcion-email: no se pudo abrir la ventana: falta el programa recepcion-email-ventana "
                         "junto a este. Para recibir sin ventana use --desatendido --recibir CUENTA.\n");
    return programa::NoFunciono;
}

}  // namespace

int main(int argc, char** argv) {
    if (Tiene(argc, argv, "--help")) {
        std::fputs(programa::Uso, stdout);
        return programa::Bien;
    }
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    programa::Opciones opciones;
    if (!programa::LeerOpciones(app.arguments(), opciones, err)) {
        err << QString::fromUtf8(programa::Uso);
        return programa::OpcionesMal;
    }
    // The token command runs often and alone: nothing of the reception is loaded.
    QTextStream out(stdout);
    if (const auto salida = programa::AtenderOAuth(opciones, out, err)) return *salida;
    // Releasing set-aside messages needs no window either.
    if (!opciones.desatendido && (opciones.reintentar.isEmpty() || opciones.recibir)) return AbrirVentana(argv);

    if (!programa::LeerLineaParametros(opciones, err)) return programa::OpcionesMal;
    platform::runtime::DecidirCarpetaAplicacion(QCoreApplication::applicationDirPath());
    programa::CrearCarpetaDatos();
    if (const auto salida = programa::Reintentar(opciones, err)) return *salida;
    programa::PrepararArranque(opciones);
    platform::ui::EstablecerRespondedor(std::make_shared<platform::ui::RespondedorDesatendido>());

    reception::VistaSinVentana vista;
    reception::CicloRecepcion ciclo(vista);
    const reception::CargaRecepcion carga = reception::CargarRecepcion(vista);
    ciclo.EstablecerCarpetaAdjuntos(carga.carpetaAdjuntos);
    programa::LineaInicio(err);
    if (opciones.recibir)
        return programa::RecibirUnaVez(opciones.cuenta, [&] { ciclo.Recibir(opciones.cuenta); }, err);

    // The timer's run: every known account each 65535 ms, until stopped.
    // Tests that watch many ticks shorten it (RECEPCION_PRUEBA_TIC, in ms).
    QTimer temporizador;
    QObject::connect(&temporizador, &QTimer::timeout, common::Ranura([&] { ciclo.Tick(); }));
    bool fijado = false;
    const int tic = qEnvironmentVariableIntValue("RECEPCION_PRUEBA_TIC", &fijado);
    if (carga.completa) temporizador.start(fijado && tic > 0 ? tic : 65535);
    return app.exec();
}
