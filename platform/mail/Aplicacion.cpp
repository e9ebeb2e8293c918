/*
 * Entry to the mail store: Aplicacion holds a root directory, GetNamespace hands it to an
 * EspacioNombres, and that one's Folders opens an account folder under the root.
 */
#include "platform/mail/Aplicacion.h"

#include "platform/runtime/ErrorSistema.h"

#include <QDir>

namespace platform::mail {

EspacioNombres::EspacioNombres(QString raiz) : raiz_(std::move(raiz)) {}

Carpeta EspacioNombres::Folders(const QString& cuenta) const {
    const Carpeta carpeta = Carpeta(raiz_, QString()).Folders(cuenta);
    // The account folder passes its own name as the account, so every folder and item reached from
    // it carries that account.
    return Carpeta(carpeta.Ruta(), carpeta.Name(), carpeta.Name());
}

Aplicacion::Aplicacion(QString raiz) : raiz_(std::move(raiz)) {}

QString Aplicacion::RaizPredeterminada() {
    // A non-empty RECEPCION_CORREO overrides ~/Mail.
    const QString entorno = qEnvironmentVariable("RECEPCION_CORREO");
    if (!entorno.isEmpty()) return entorno;
    return QDir::home().filePath(QStringLiteral("Mail"));
}

EspacioNombres Aplicacion::GetNamespace(const QString& tipo) const {
    // Only "MAPI" is accepted, in any case.
    if (tipo.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
        platform::runtime::Lanzar(platform::runtime::Err::ArgumentoNoValido,
                                  QStringLiteral("Espacio de nombres desconocido: «%1».").arg(tipo));
    return EspacioNombres(raiz_);
}

}  // namespace platform::mail
