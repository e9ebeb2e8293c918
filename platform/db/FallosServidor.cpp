#include "platform/db/FallosServidor.h"

#include <algorithm>
#include <iterator>

namespace platform::db {

namespace {
// Driver numbers that mean the link is gone, whatever SQLSTATE the driver
// pairs them with.
constexpr long NativosEnlace[] = {
    // MariaDB client: cannot connect (socket, TCP), server gone away, lost
    // during the query, lost while reading the first packet.
    2002,
    2003,
    2006,
    2013,
    2055,
    // MariaDB server: shutting down, connection killed.
    1053,
    1927,
    // FreeTDS: connection failed, timed out, read or write failed, server
    // unavailable, unexpected end of stream, the connection is dead.
    20002,
    20003,
    20004,
    20006,
    20009,
    20017,
    20047,
};

constexpr long NativosServidor[] = {
    Nativo::Interbloqueo,   Nativo::TiempoBloqueo,   Nativo::SoloLectura,
    Nativo::ObjetoNoValido, Nativo::ColumnaNoValida, Nativo::PermisoDenegado,
};
}  // namespace

bool EnlacePerdido(const QString& sqlstate, long nativo) {
    if (sqlstate.startsWith(QStringLiteral("08")) || sqlstate == QStringLiteral("HYT01"))
        return true;
    return std::find(std::begin(NativosEnlace), std::end(NativosEnlace), nativo) !=
           std::end(NativosEnlace);
}

bool FalloDelServidor(const ErrorBaseDatos& e) {
    return std::find(std::begin(NativosServidor), std::end(NativosServidor), e.NativeError) !=
           std::end(NativosServidor);
}

}  // namespace platform::db
