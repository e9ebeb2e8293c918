/*
 * Walks the mail store's directories one level at a time. Folders lists a directory's
 * subdirectories, picks the one asked for, and returns a Carpeta for it with the same account.
 * Items lists the messages of the current directory.
 */
#include "platform/mail/Carpeta.h"

#include "platform/runtime/ErrorSistema.h"

#include <QDir>

namespace platform::mail {

namespace {

const QString& BandejaDeEntrada() {
    static const QString nombre = QStringLiteral("Bandeja de entrada");
    return nombre;
}

// The Maildir's own folders are not mail folders.
bool EsPropiaDeMaildir(const QString& nombre) {
    return nombre == QLatin1String("cur") || nombre == QLatin1String("new") ||
           nombre == QLatin1String("tmp");
}

// An exact match wins over a case-insensitive one, so with "Inbox" and "INBOX" both present,
// "INBOX" gets the exact one. No match gives an empty string.
QString Buscar(const QStringList& subcarpetas, const QString& nombre) {
    for (const QString& s : subcarpetas)
        if (s == nombre) return s;
    for (const QString& s : subcarpetas)
        if (s.compare(nombre, Qt::CaseInsensitive) == 0) return s;
    return {};
}

}  // namespace

Carpeta::Carpeta(QString ruta, QString nombre, QString cuenta)
    : ruta_(std::move(ruta)), nombre_(std::move(nombre)), cuenta_(std::move(cuenta)) {}

Carpeta Carpeta::Folders(const QString& nombre) const {
    // Hidden directories are listed too. Sorting by name makes the case-insensitive pick the first
    // match in that order.
    QStringList subcarpetas =
        QDir(ruta_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    subcarpetas.removeIf(EsPropiaDeMaildir);
    // A blank name never matches.
    QString hallada = nombre.trimmed().isEmpty() ? QString() : Buscar(subcarpetas, nombre);
    if (hallada.isEmpty() && nombre.compare(BandejaDeEntrada(), Qt::CaseInsensitive) == 0)
        hallada = Buscar(subcarpetas, QStringLiteral("INBOX"));
    if (hallada.isEmpty())
        platform::runtime::Lanzar(
            platform::runtime::Err::ObjetoNoEncontrado,
            QStringLiteral("No se encuentra la carpeta «%1» en «%2».")
                .arg(nombre, QDir::toNativeSeparators(ruta_)));
    // The subfolder's path uses the name as it is spelled on disk.
    return Carpeta(QDir(ruta_).filePath(hallada), hallada, cuenta_);
}

Elementos Carpeta::Items() const { return Elementos(ruta_, cuenta_); }

}  // namespace platform::mail
