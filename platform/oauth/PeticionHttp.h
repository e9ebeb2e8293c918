#pragma once
// One form POST to a provider's address (application/x-www-form-urlencoded),
// over libcurl: TLS verified, bounded in time and in the size of the answer,
// no redirects followed.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace platform::oauth {

using Campos = QList<QPair<QString, QString>>;

struct RespuestaHttp {
    int estado = 0;     // HTTP status; 0 when no answer came
    QByteArray cuerpo;
    QString fallo;      // Spanish, why no answer came; empty when one did
};

RespuestaHttp EnviarFormulario(const QString& url, const Campos& campos);

// The fields as a form body: each name and value percent-encoded.
QByteArray CodificarFormulario(const Campos& campos);

}  // namespace platform::oauth
