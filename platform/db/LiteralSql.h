#pragma once
// Text placed inside a quoted SQL literal: its apostrophes are doubled, so
// it can never close the literal and change the statement. Text from mail
// is bound as a parameter instead; these are for what must stay a literal.
#include <QString>

namespace platform::db {

inline QString DoblarApostrofos(QString texto) {
    return texto.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// The text as a quoted literal of the SQL Server dialect: 'it''s', or
// N'…' when it holds anything beyond ASCII. SQL Server reads a literal
// without N in the database's code page, where Cyrillic, CJK or an emoji
// become "?"; ASCII reads the same in every code page, so those keep the
// plain form (and a plain literal keeps an index seek on a varchar
// column). The engines that translate the dialect take both forms.
inline QString LiteralTexto(const QString& texto) {
    bool ascii = true;
    for (const QChar c : texto) ascii = ascii && c.unicode() < 0x80;
    const QString cuerpo = QLatin1Char('\'') + DoblarApostrofos(texto) + QLatin1Char('\'');
    return ascii ? cuerpo : QLatin1Char('N') + cuerpo;
}

// The escape character of a LIKE whose pattern holds text to match as
// written; the statement says ESCAPE '!'. Every engine reads the clause
// alike, also when the pattern is a bound parameter.
inline constexpr char16_t EscapeLike = u'!';

// Text that a LIKE pattern must match as written: "%", "_", "[" and the
// escape itself preceded by the escape ("50%" -> "50!%").
inline QString SinComodines(const QString& texto) {
    QString salida;
    salida.reserve(texto.size());
    for (const QChar c : texto) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') ||
            c == EscapeLike)
            salida += QChar(EscapeLike);
        salida += c;
    }
    return salida;
}

}  // namespace platform::db
