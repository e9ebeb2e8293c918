// Failed imports counted per account and entry, set aside and released;
// files that are not mail remembered once.
#include "EstadoPrueba.h"
#include "estado/FallosImportacion.h"
#include "estado/NoEsCorreo.h"

using namespace estado;
using pruebas::EstadoPrueba;

// AnotarFallo returns the running count for one account and entry, so e1 of ventas climbs from 1
// to IntentosAntesDeApartar while e2, and e1 under the other account, each start again at 1.
TEST_F(EstadoPrueba, FallosPorCuentaYEntrada) {
    const QString ventas = QStringLiteral("ventas@x.test"), otra = QStringLiteral("otra@x.test");
    for (int i = 1; i <= IntentosAntesDeApartar; ++i)
        EXPECT_EQ(AnotarFallo(ventas, QStringLiteral("e1")), i);
    EXPECT_EQ(AnotarFallo(ventas, QStringLiteral("e2")), 1);
    EXPECT_EQ(AnotarFallo(otra, QStringLiteral("e1")), 1);
    EXPECT_EQ(FallosDeLaCuenta(ventas),
              (QHash<QString, int>{{QStringLiteral("e1"), IntentosAntesDeApartar},
                                   {QStringLiteral("e2"), 1}}));

    OlvidarFallos(ventas, QStringLiteral("e2"));
    EXPECT_EQ(FallosDeLaCuenta(ventas).keys(), QStringList{QStringLiteral("e1")});
    // With e2 forgotten, only e1 is left for ventas; LiberarApartados returns 1 for it and empties
    // the account's counts, while the other account's count for e1 stays at 1.
    EXPECT_EQ(LiberarApartados(ventas), 1);
    EXPECT_TRUE(FallosDeLaCuenta(ventas).isEmpty());
    EXPECT_EQ(FallosDeLaCuenta(otra).value(QStringLiteral("e1")), 1);
    // An entry that was released counts from 1 again.
    EXPECT_EQ(AnotarFallo(ventas, QStringLiteral("e1")), 1);
}

// PrimeraVezNoEsCorreo is true only on the first call for each account and entry pair; the same
// entry under another account is a first time too.
TEST_F(EstadoPrueba, NoEsCorreoUnaVezPorCuentaYEntrada) {
    const QString ventas = QStringLiteral("ventas@x.test");
    EXPECT_TRUE(PrimeraVezNoEsCorreo(ventas, QStringLiteral("basura")));
    EXPECT_FALSE(PrimeraVezNoEsCorreo(ventas, QStringLiteral("basura")));
    EXPECT_TRUE(PrimeraVezNoEsCorreo(ventas, QStringLiteral("otra")));
    EXPECT_TRUE(PrimeraVezNoEsCorreo(QStringLiteral("otra@x.test"), QStringLiteral("basura")));
}
