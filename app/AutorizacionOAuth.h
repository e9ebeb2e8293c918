#pragma once
// --autorizar NOMBRE and --token NOMBRE: the program's own OAuth2 helper,
// set up in section [oauth NOMBRE] of the user's recepcion.conf. Neither
// loads the reception: no database, no mail store, no window.
#include "app/Opciones.h"

#include <QTextStream>

#include <optional>

namespace programa {

// The exit status when o asks for one of them, after doing it: --token
// writes the access token alone on out; any failure is one line on err.
std::optional<int> AtenderOAuth(const Opciones& o, QTextStream& out, QTextStream& err);

}  // namespace programa
