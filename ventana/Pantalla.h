#pragma once
// The display the window opens on, checked before the application object
// exists: without one, one clear line instead of Qt's abort.

namespace ventana {

// A platform the user chose (QT_QPA_PLATFORM, -platform) always wins.
// Returns false after one line on stderr when there is no display to open on.
bool PrepararPantalla(int argc, char** argv);

// Held while the application object is built: a platform that cannot start
// ends the run with one Spanish line and exit 1, instead of Qt's abort, and
// Qt's own notes about the platforms it tried are kept quiet.
class GuardiaPantalla {
public:
    GuardiaPantalla();
    ~GuardiaPantalla();
    GuardiaPantalla(const GuardiaPantalla&) = delete;
    GuardiaPantalla& operator=(const GuardiaPantalla&) = delete;
};

}  // namespace ventana
