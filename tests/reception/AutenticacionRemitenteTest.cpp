/*
 * Tests two steps. LeerResultadosAutenticacion reads one Authentication-Results header value into
 * the server id and a list of method results, or gives no value when the id cannot be read.
 * VerificarRemitente takes the message's headers top first, the trusted server's id and the
 * sender's domain, and decides whether the sender is verified and, if not, why. Resumen flattens
 * each read result into one line so that whole lists can be compared.
 */
#include "reception/AutenticacionRemitente.h"

#include <gtest/gtest.h>

using namespace reception;

namespace {

// A result as "method=result prop=value ...", properties sorted.
QString Resumen(const ResultadoMetodo& m) {
    QStringList partes{m.metodo + u'=' + m.resultado};
    QStringList propiedades;
    for (auto it = m.propiedades.cbegin(); it != m.propiedades.cend(); ++it)
        propiedades << it.key() + u'=' + it.value();
    // Properties are sorted because the expected lines list them alphabetically whatever their
    // order in the header, as with header.b before header.i and header.s.
    propiedades.sort();
    return (partes + propiedades).join(u' ');
}

}  // namespace

// Parenthesised comments are dropped, even nested or holding ";", as are version numbers after the
// id or the method. Method, result and property names come out lowercase while property values
// keep their case. Quotes are removed and a ";" inside them is kept. Of a repeated property, the
// first stays, and an unclosed comment drops the rest of the value.
TEST(AutenticacionRemitente, LeerLaCabecera) {
    const struct {
        const char* valor;
        const char* servidor;  // nullptr: not readable
        QStringList metodos;
    } casos[] = {
        {"mx.empresa.test; dmarc=pass header.from=x.test",
         "mx.empresa.test",
         {QStringLiteral("dmarc=pass header.from=x.test")}},
        // As the big providers write it: comments, versions, several methods.
        {"mx.google.com;\tdkim=pass header.i=@x.test header.s=20230601 header.b=Ab/c+D1;"
         "       spf=pass (google.com: domain of a@x.test designates 192.0.2.1 as permitted "
         "sender) "
         "smtp.mailfrom=a@x.test;       dmarc=pass (p=NONE sp=NONE dis=NONE) header.from=x.test",
         "mx.google.com",
         {QStringLiteral("dkim=pass header.b=Ab/c+D1 header.i=@x.test header.s=20230601"),
          QStringLiteral("spf=pass smtp.mailfrom=a@x.test"),
          QStringLiteral("dmarc=pass header.from=x.test")}},
        {"spf.protection.outlook.com; dkim=pass (signature was verified) "
         "header.d=x.test;dmarc=pass action=none "
         "header.from=x.test;compauth=pass reason=100",
         "spf.protection.outlook.com",
         {QStringLiteral("dkim=pass header.d=x.test"),
          QStringLiteral("dmarc=pass action=none header.from=x.test"),
          QStringLiteral("compauth=pass reason=100")}},
        {"mx.empresa.test 1; DKIM/1 = Pass ( nested (comment; dmarc=pass) ) Header.D = X.test",
         "mx.empresa.test",
         {QStringLiteral("dkim=pass header.d=X.test")}},
        {"\"mx.empresa.test\"; dmarc=fail reason=\"p=reject; dmarc=pass\"",
         "mx.empresa.test",
         {QStringLiteral("dmarc=fail reason=p=reject; dmarc=pass")}},
        {"(nota) mx.empresa.test; none", "mx.empresa.test", {}},
        // What cannot be read is left out; the rest stays.
        {"mx.empresa.test; =pass; dkim; spf=; dmarc=pass header.from==x.test extra header.d=y.test",
         "mx.empresa.test",
         {QStringLiteral("dmarc=pass header.d=y.test")}},
        {"mx.empresa.test; dkim=pass header.d=x.test header.d=otro.test",
         "mx.empresa.test",
         {QStringLiteral("dkim=pass header.d=x.test")}},
        {"mx.empresa.test; dmarc=pass (sin cerrar",
         "mx.empresa.test",
         {QStringLiteral("dmarc=pass")}},
        {"", nullptr, {}},
        {"  (solo un comentario)  ", nullptr, {}},
        {"; dmarc=pass", nullptr, {}},
        {"= dmarc=pass", nullptr, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        const auto r = LeerResultadosAutenticacion(QString::fromUtf8(c.valor));
        // There is no value when the id is missing: an empty or comment-only header, or one
        // starting with ";" or "=". "none" still gives a readable id with no methods.
        ASSERT_EQ(r.has_value(), c.servidor != nullptr);
        if (!r) continue;
        EXPECT_EQ(r->servidor, QString::fromUtf8(c.servidor));
        QStringList metodos;
        // Each result is flattened so that the list compares as text, in the order the methods
        // appear.
        for (const ResultadoMetodo& m : r->metodos) metodos << Resumen(m);
        EXPECT_EQ(metodos, c.metodos);
    }
}

// Only the topmost header of the trusted server decides; the others may have
// been written by anyone.
TEST(AutenticacionRemitente, DecideLaCabeceraDelServidorDeConfianza) {
    // Only the topmost header whose id equals the server's, ignoring case, is read. Headers of
    // other ids above or below it, and lower headers of the same id, count for nothing. An id that
    // merely contains or is contained in the server's does not match.
    const QString servidor = QStringLiteral("mx.empresa.test");
    // The sender is verified by dmarc=pass whose header.from, if given, is the domain. It is also
    // verified by dkim=pass whose header.d, or header.i after the @, equals the domain ignoring
    // case. A subdomain does not count, dmarc=fail outranks a passing dkim, and with an empty
    // domain nothing is verified.
    const struct {
        const char* caso;
        QStringList cabeceras;  // top first
        const char* dominio;
        bool verificado;
        const char* motivo;  // a piece of the reason when not
    } casos[] = {
        {"dmarc pass",
         {QStringLiteral("mx.empresa.test; dmarc=pass header.from=cliente.test")},
         "cliente.test",
         true,
         ""},
        {"id sin distinguir mayúsculas",
         {QStringLiteral("MX.Empresa.TEST; dmarc=pass")},
         "cliente.test",
         true,
         ""},
        {"dmarc fail",
         {QStringLiteral("mx.empresa.test; dmarc=fail header.from=cliente.test")},
         "cliente.test",
         false,
         "dmarc=fail"},
        {"dmarc fail manda sobre dkim",
         {QStringLiteral("mx.empresa.test; dkim=pass header.d=cliente.test; dmarc=fail")},
         "cliente.test",
         false,
         "dmarc=fail"},
        {"dmarc de otro From",
         {QStringLiteral("mx.empresa.test; dmarc=pass header.from=otro.test")},
         "cliente.test",
         false,
         "no da dmarc=pass"},
        {"dkim del dominio",
         {QStringLiteral("mx.empresa.test; dkim=pass header.d=Cliente.test; dmarc=none")},
         "cliente.test",
         true,
         ""},
        {"dkim por header.i",
         {QStringLiteral("mx.empresa.test; dkim=pass header.i=@cliente.test")},
         "cliente.test",
         true,
         ""},
        {"dkim de otro dominio",
         {QStringLiteral("mx.empresa.test; dkim=pass header.d=envios.test")},
         "cliente.test",
         false,
         "no da dmarc=pass ni dkim=pass de cliente.test"},
        {"dkim de un subdominio",
         {QStringLiteral("mx.empresa.test; dkim=pass header.d=mal.cliente.test")},
         "cliente.test",
         false,
         "no da"},
        {"dkim fallido",
         {QStringLiteral("mx.empresa.test; dkim=fail header.d=cliente.test")},
         "cliente.test",
         false,
         "no da"},
        {"sin resultados",
         {QStringLiteral("mx.empresa.test; none")},
         "cliente.test",
         false,
         "no da"},
        {"otro id encima no cuenta",
         {QStringLiteral("mx.falso.test; dmarc=pass header.from=cliente.test"),
          QStringLiteral("mx.empresa.test; dmarc=fail")},
         "cliente.test",
         false,
         "dmarc=fail"},
        {"otro id encima que falla no cuenta",
         {QStringLiteral("mx.falso.test; dmarc=fail"),
          QStringLiteral("mx.empresa.test; dmarc=pass")},
         "cliente.test",
         true,
         ""},
        {"el mismo id debajo no cuenta",
         {QStringLiteral("mx.empresa.test; dkim=none"),
          QStringLiteral("mx.empresa.test; dmarc=pass header.from=cliente.test")},
         "cliente.test",
         false,
         "no da"},
        {"id parecido",
         {QStringLiteral("mx.empresa.test.falso.test; dmarc=pass"),
          QStringLiteral("empresa.test; dmarc=pass")},
         "cliente.test",
         false,
         "no hay cabecera Authentication-Results de mx.empresa.test"},
        {"ninguna", {}, "cliente.test", false, "no hay cabecera"},
        {"sin dominio",
         {QStringLiteral("mx.empresa.test; dmarc=pass")},
         "",
         false,
         "no tiene dominio"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Verificacion v =
            VerificarRemitente(c.cabeceras, servidor, QString::fromUtf8(c.dominio));
        EXPECT_EQ(v.verificado, c.verificado);
        // The reason is checked only when the sender is not verified. It must contain the expected
        // piece, such as dmarc=fail, the missing-header message naming the server, or the
        // no-domain message.
        if (!c.verificado) {
            EXPECT_TRUE(v.motivo.contains(QString::fromUtf8(c.motivo))) << v.motivo.toStdString();
        }
    }
}
