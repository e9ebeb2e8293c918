#pragma once
// Database files are private to the user. SQLite makes a new database file
// 0644 (less the umask) and gives its -wal, -shm and -journal files the mode
// of the database file; so one new file made 0600 keeps them all private.

namespace platform::db {

// From the first call on, every database file that SQLite creates in this
// process, through the engine or opened directly, is made 0600. Call it
// before the first database is opened; calling it again does nothing.
void ActivarArchivosPrivados();

}  // namespace platform::db
