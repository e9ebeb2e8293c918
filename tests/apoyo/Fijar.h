#pragma once
// What both test entry points set before any test runs.
#include "ApoyoPruebas.h"

#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

namespace pruebas {

// Every test program runs in the same language and time zone.
inline void FijarEntorno() {
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("TZ", "Europe/Madrid");
    tzset();
}

// A temporary folder for the whole run, made the system's: whatever a test
// writes without a folder of its own (trace files, the log) goes there and
// is removed at the end. The user's own folders point into it too, so no
// test, nor a program it starts, reads the developer's configuration or
// leaves a log in their home.
inline std::unique_ptr<QTemporaryDir> FijarTemporal() {
    auto carpeta = std::make_unique<QTemporaryDir>();
    for (const char* nombre : {"TMPDIR", "TEMP", "TMP"}) qputenv(nombre, QFile::encodeName(carpeta->path()));
    for (const char* nombre : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(nombre, QFile::encodeName(carpeta->path() + QLatin1Char('/') + QString::fromLatin1(nombre).toLower()));
    return carpeta;
}

// FinalizarPrograma throws instead of ending the test program.
inline void FijarFinalizador() {
    platform::runtime::EstablecerFinalizador(
        [](int codigo) { throw ProgramaFinalizado{codigo}; });
}

}  // namespace pruebas
