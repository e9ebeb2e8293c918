#pragma once
// The token store: one file per authorisation,
// $XDG_DATA_HOME/recepcion-email/oauth/<nombre>.json (0600, in a 0700
// folder), found from the user's home alone, since the token command runs
// with a minimal environment. It holds the refresh token and the cached
// access token, so it is refused when it is a link, another user's, or
// others can read it. A file is replaced whole (temporary file, fsync,
// rename), so a reader sees the old one or the new one, never half.
#include "platform/oauth/Resultado.h"

#include <QString>

#include <chrono>

namespace platform::oauth {

struct TokensGuardados {
    QString proveedor;
    QString cliente;
    QString direccionToken;  // the token address they were issued by
    QString alcance;
    QString renovacion;
    QString acceso;
    qint64 caduca = 0;       // when the access token ends, seconds since the epoch
    qint64 autorizada = 0;   // when --autorizar stored them
    QString pendiente;       // why it must be authorised again; empty while usable
};

class AlmacenTokens {
public:
    explicit AlmacenTokens(const QString& nombre);

    // $XDG_DATA_HOME/recepcion-email/oauth (~/.local/share/recepcion-email/oauth).
    static QString Carpeta();
    QString Ruta() const { return ruta_; }

    // existe is false when nothing was stored for the name.
    Resultado Leer(TokensGuardados& t, bool& existe) const;
    Resultado Escribir(const TokensGuardados& t) const;

private:
    Resultado PrepararCarpeta() const;
    QString nombre_;
    QString ruta_;
};

// The store's lock (flock on <nombre>.lock): held by one process at a time
// while it refreshes, so two token commands started together refresh once.
class CerrojoAlmacen {
public:
    explicit CerrojoAlmacen(const AlmacenTokens& almacen) : ruta_(almacen.Ruta() + QStringLiteral(".lock")) {}
    ~CerrojoAlmacen();
    CerrojoAlmacen(const CerrojoAlmacen&) = delete;
    CerrojoAlmacen& operator=(const CerrojoAlmacen&) = delete;

    Resultado Tomar(std::chrono::milliseconds espera);

private:
    QString ruta_;
    int fd_ = -1;
};

}  // namespace platform::oauth
