#pragma once
// The workstation user's own configuration file,
// $XDG_CONFIG_HOME/recepcion-email/recepcion.conf. Unlike the business
// database, which every user of the product writes, only this user can
// write it, so it is the one place a command the program runs may come from.
//
// INI text: "[seccion]" headers, "clave = valor" lines, ';' or '#' starting
// a comment line. Sections and keys are matched without regard to case; a
// value is taken as written after trimming (quotes included: they belong to
// the command line). A section "[seccion cuenta]" holds one account's values.
#include <QHash>
#include <QString>

namespace common {

QString RutaConfiguracionLocal();

class ConfiguracionLocal {
public:
    // Reads the file now. A missing file is empty. A refused one (a link, not
    // a regular file, not owned by this user, writable by group or others)
    // is empty too, and says why once per process in CVERR.LOG and on stderr.
    static ConfiguracionLocal Leer();
    static ConfiguracionLocal DeTexto(const QString& texto);

    bool Rechazada() const { return !motivo_.isEmpty(); }
    QString Motivo() const { return motivo_; }

    // encontrado is false when the section or the key is missing.
    QString Valor(const QString& seccion, const QString& clave, bool* encontrado = nullptr) const;
    // The value in "[seccion cuenta]" when that section has the key, else in "[seccion]".
    QString ValorCuenta(const QString& seccion, const QString& cuenta, const QString& clave,
                        bool* encontrado = nullptr) const;

private:
    QHash<QString, QString> valores_;  // "seccion\nclave", in lower case
    QString motivo_;
};

}  // namespace common
