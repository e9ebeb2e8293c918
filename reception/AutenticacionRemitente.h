#pragma once
// Whether the company's own mail server vouches for a message's sender, from
// the Authentication-Results headers (RFC 8601). Anyone can write such a
// header, so only those bearing the server's own identifier count, and of
// them the topmost: the last server to handle the message put it there.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace reception {

// One method's result, "dkim=pass header.d=x.test": names and results in
// lower case, property names ("header.d", "reason") in lower case too.
struct ResultadoMetodo {
    QString metodo;
    QString resultado;
    QHash<QString, QString> propiedades;
};

struct ResultadosAutenticacion {
    QString servidor;  // the authserv-id
    QList<ResultadoMetodo> metodos;
};

// One header value. Comments are dropped; a result that cannot be read is
// left out, the others kept. None when not even the identifier is there.
std::optional<ResultadosAutenticacion> LeerResultadosAutenticacion(const QString& valor);

struct Verificacion {
    bool verificado = false;
    QString motivo;  // why not, for the log
};

// cabeceras: the message's Authentication-Results, top first. The topmost
// with the servidor identifier decides: dmarc=pass, or dkim=pass signed by
// the sender's own domain. A dmarc=fail there is final.
Verificacion VerificarRemitente(const QStringList& cabeceras, const QString& servidor,
                                const QString& dominioRemitente);

}  // namespace reception
