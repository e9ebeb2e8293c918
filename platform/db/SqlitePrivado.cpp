#include "platform/db/SqlitePrivado.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace platform::db {

namespace {

sqlite3_vfs* Sistema() {
    static sqlite3_vfs* const sistema = sqlite3_vfs_find(nullptr);
    return sistema;
}

// The system's own open, once a missing database file has been made 0600:
// SQLite then opens the file it finds, with that mode.
int AbrirPrivado(sqlite3_vfs* vfs, const char* nombre, sqlite3_file* archivo, int banderas, int* salida) {
    if (nombre && (banderas & SQLITE_OPEN_MAIN_DB) && (banderas & SQLITE_OPEN_CREATE)) {
        const int fd = ::open(nombre, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    return Sistema()->xOpen(vfs, nombre, archivo, banderas, salida);
}

}  // namespace

void ActivarArchivosPrivados() {
    static std::once_flag una;
    std::call_once(una, [] {
        sqlite3_initialize();
        // The system's file layer, unchanged but for the open: every other
        // call, and the data it keeps, stay the system's.
        static sqlite3_vfs privado = *Sistema();
        privado.zName = "recepcion-privado";
        privado.xOpen = &AbrirPrivado;
        sqlite3_vfs_register(&privado, 1);
    });
}

}  // namespace platform::db
