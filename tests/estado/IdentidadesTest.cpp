// The identifier each file of an inbox holds, per account: replaced when
// read again, forgotten when the file goes, unless the database holds the
// message under that file's name.
#include "EstadoPrueba.h"
#include "estado/Identidades.h"


using namespace estado;
using pruebas::EstadoPrueba;

namespace {
const QString Cuenta = QStringLiteral("ventas@x.test");

QStringList Leidas(const QString& cuenta) {
    QStringList r;
    RecorrerIdentidades(cuenta, [&r](const Identidad& i) {
        r << QStringLiteral("%1=%2%3").arg(i.archivo, i.entrada, i.anterior ? QStringLiteral(" anterior") : QString());
    });
    return r;
}
}  // namespace

TEST_F(EstadoPrueba, IdentidadesRecordadasYOlvidadas) {
    EXPECT_TRUE(Leidas(Cuenta).isEmpty());
    RecordarIdentidades(Cuenta, {{QStringLiteral("a3"), QStringLiteral("E3")},
                                 {QStringLiteral("a2"), QStringLiteral("E2"), true},
                                 {QStringLiteral("a1"), QStringLiteral("E1")}});
    RecordarIdentidades(QStringLiteral("otra@x.test"), {{QStringLiteral("a1"), QStringLiteral("X1")}});
    RecordarIdentidades(Cuenta, {{QStringLiteral("a3"), QStringLiteral("E3b")}});
    OlvidarIdentidades(Cuenta, {QStringLiteral("a1"), QStringLiteral("a2")});
    EXPECT_EQ(Leidas(Cuenta), (QStringList{QStringLiteral("a2=E2 anterior"), QStringLiteral("a3=E3b")}));
    EXPECT_EQ(Leidas(QStringLiteral("otra@x.test")), QStringList{QStringLiteral("a1=X1")});
}
