/*
 * Checks, before the application object exists, that there is a display or a platform the user
 * chose, and prints one Spanish line on stderr when there is none. While a GuardiaPantalla lives,
 * Filtro is Qt's message handler: a fatal message becomes one line and exit 1, platform-plugin
 * notes and the missing XDG_RUNTIME_DIR note are dropped, and everything else goes on to the
 * handler the guard replaced, which one static slot keeps and the destructor puts back.
 */
#include "ventana/Pantalla.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const ComoRecibirSinVentana =
    "Para recibir sin ventana use --desatendido --recibir CUENTA.";

bool Tiene(int argc, char** argv, const char* argumento) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], argumento) == 0) return true;
    return false;
}

// A function-local static, so the slot exists before any guard is built; it holds the handler that
// Filtro forwards to.
QtMessageHandler& Anterior() {
    static QtMessageHandler h = nullptr;
    return h;
}

void Filtro(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (tipo == QtFatalMsg) {
        const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
        // DISPLAY is named first; WAYLAND_DISPLAY is only used when DISPLAY is empty.
        const QByteArray pantalla = qgetenv("DISPLAY").isEmpty() ? qgetenv("WAYLAND_DISPLAY") : qgetenv("DISPLAY");
        if (pantalla.isEmpty())
            std::fprintf(stderr, "recepcion-email: no se pudo iniciar la plataforma de Qt «%s». %s\n",
                         plataforma.constData(), ComoRecibirSinVentana);
        else
            std::fprintf(stderr, "recepcion-email: no se pudo abrir la ventana en la pantalla «%s» "
                                 "(plataforma de Qt «%s»). %s\n",
                         pantalla.constData(), plataforma.isEmpty() ? "predeterminada" : plataforma.constData(),
                         ComoRecibirSinVentana);
        std::fflush(stderr);
        // std::_Exit skips destructors and atexit handlers and need not flush streams, so stderr
        // is flushed just before, and Qt never reaches its abort.
        std::_Exit(1);
    }
    // What the platform plugins say while one after another is tried, and the
    // runtime folder a timer's session does not have (Qt uses one of its own).
    if (contexto.category && std::strncmp(contexto.category, "qt.qpa", 6) == 0 && tipo != QtCriticalMsg) return;
    if (texto.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (Anterior()) Anterior()(tipo, contexto, texto);
}

}  // namespace

namespace ventana {

bool PrepararPantalla(int argc, char** argv) {
    // Tiene skips argv[0] and matches "-platform" only as a whole argument.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || Tiene(argc, argv, "-platform")) return true;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("DISPLAY")) return true;
    std::fprintf(stderr, "recepcion-email: no hay pantalla para abrir la ventana (DISPLAY y WAYLAND_DISPLAY "
                         "están vacías). %s\n", ComoRecibirSinVentana);
    return false;
}

GuardiaPantalla::GuardiaPantalla() { Anterior() = qInstallMessageHandler(Filtro); }
GuardiaPantalla::~GuardiaPantalla() { qInstallMessageHandler(Anterior()); }

}  // namespace ventana
