#pragma once
// Imports one account's inbox into V_MA_EMAILMOV.
#include "reception/VistaRecepcion.h"

#include <QString>

namespace reception {

// cuenta names the account's store folder and is written in its rows;
// attachments are saved under carpetaAdjuntos. fd and fh receive the
// period's start and end dates as texts.
void LeerOutlook(VistaRecepcion& vista, const QString& cuenta, const QString& carpetaAdjuntos, QString& fd,
                 QString& fh);

}  // namespace reception
