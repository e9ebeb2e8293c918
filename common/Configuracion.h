#pragma once
// Single settings in the configuration table of the business database
// (Cfg, GrabaDfg) and of the statistics database (CfgCV, GrabaCfgCV).
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace common {

// Name of the configuration table; empty at start.
QString& TablaConfiguracion();

// The value as text; " " when the key has no row; "" without reading when
// Datos is not connected. valorAux receives the auxiliary value ("" if none).
QString Cfg(const QString& clave, QString& valorAux);
QString CfgCV(const QString& clave, QString& valorAux);
// Cfg for a caller that writes a default when the setting is unset: none
// when the value could not be read (not connected, or the read failed and
// was reported as Cfg reports it), so a failed read is never taken for an
// unset setting.
std::optional<QString> CfgLeido(const QString& clave, QString& valorAux);

// While one lives, Cfg answers the keys it was given from a single query of
// the business database made when it was created, not from one query each:
// a start-up reads dozens of settings. A setting written meanwhile is read
// again. A query that fails leaves every key to Cfg as usual.
class AjustesPrecargados {
public:
    explicit AjustesPrecargados(const QStringList& claves);
    ~AjustesPrecargados();
    AjustesPrecargados(const AjustesPrecargados&) = delete;
    AjustesPrecargados& operator=(const AjustesPrecargados&) = delete;

    struct Fila {
        bool hay = false;  // the key has a row
        QString valor, valorAux;
    };
    // The key's row as read, if it was asked for.
    std::optional<Fila> Buscar(const QString& clave) const;
    void Olvidar(const QString& clave);

private:
    QHash<QString, Fila> filas_;  // by key as the database compares it
    AjustesPrecargados* anterior_;
};

// Creates or updates one setting; failures are skipped silently.
void GrabaDfg(const QString& clave, const QVariant& valor, const QString& valorAux,
              bool politicaNegocio, const QString& grupo, bool recortar);
void GrabaCfgCV(const QString& clave, const QVariant& valor, const QString& valorAux,
                bool politicaNegocio, const QString& grupo, bool recortar);

}  // namespace common
