/*
 * Checks which senders a RemitentesPermitidos accepts, both when built from a typed list and when
 * built from the program's own addresses. Each test walks a table of input, sender and expected
 * verdict.
 */
#include "reception/RemitentesPermitidos.h"

#include <gtest/gtest.h>

using namespace reception;

// The cases show that case and surrounding blanks are ignored and that "@domain" matches only that
// exact domain, not a subdomain or suffix. Separators may be semicolons, commas or whitespace,
// with empty entries skipped, and angle brackets are stripped. A lone "*" admits everyone, while
// malformed entries admit no one.
TEST(RemitentesPermitidos, ListaDeDireccionesYDominios) {
    const struct {
        const char* lista;
        const char* remitente;
        bool permitido;
    } casos[] = {
        {"ana@x.test", "ana@x.test", true},
        {"ana@x.test", " ANA@X.Test ", true},
        {"ana@x.test", "luis@x.test", false},
        {"ana@x.test", "ana@x.test.otro", false},
        {"@x.test", "luis@x.test", true},
        {"@X.TEST", "luis@x.test", true},
        {"@x.test", "luis@ventas.x.test", false},  // a subdomain is not the domain
        {"@x.test", "luis@malx.test", false},
        {"@x.test", "\"x.test\"@otro.test", false},
        {"@x.test", "@x.test", false},
        {"@x.test", "", false},
        {"a@x.test;b@y.test", "b@y.test", true},
        {" a@x.test , @y.test\t@z.test\n", "c@z.test", true},
        {"a@x.test,,;  ;@y.test", "c@y.test", true},
        {"<ana@x.test>", "ana@x.test", true},
        {"*", "quien@sea.test", true},
        {"@x.test *", "quien@sea.test", true},
        // Neither an address nor "@domain": no one by it.
        {"x.test", "luis@x.test", false},
        {"@", "luis@x.test", false},
        {"ana@", "ana@x.test", false},
        {"@@x.test", "luis@x.test", false},
        {"**", "luis@x.test", false},
        {"", "luis@x.test", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.lista) + " / " + c.remitente);
        EXPECT_EQ(RemitentesPermitidos::DeLista(QString::fromUtf8(c.lista))
                      .Permite(QString::fromUtf8(c.remitente)),
                  c.permitido);
    }
}

TEST(RemitentesPermitidos, DominiosPropios) {
    const auto propios = RemitentesPermitidos::DeDominiosPropios(
        {QStringLiteral("ventas@Tienda.test"), QStringLiteral("Ventas"), QString(),
         QStringLiteral("@solo.test")});
    const struct {
        const char* remitente;
        bool permitido;
    } casos[] = {
        {"marta@tienda.test", true}, {"marta@TIENDA.TEST", true},
        {"ventas@otra.test", false}, {"x@solo.test", false},  // "@solo.test" is no address
        {"ventas", false},           {"", false},
    };
    // The sender is streamed so a failure names its case.
    for (const auto& c : casos)
        EXPECT_EQ(propios.Permite(QString::fromUtf8(c.remitente)), c.permitido) << c.remitente;
}
