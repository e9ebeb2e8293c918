// Messages larger than EMAIL_TAMANO_MAXIMO: passed over without being
// read, each named once in CVERR.LOG, counted in every run, and never a
// failure that sets them aside.
#include "ApoyoPruebas.h"
#include "ImportacionPrueba.h"
#include "estado/FallosImportacion.h"
#include "platform/mail/Elemento.h"
#include "reception/ResultadoRecepcion.h"
#include "reception/TamanoMensaje.h"

using namespace reception;
using pruebas::Importacion;

namespace {

constexpr qint64 Mega = 1 << 20;

void FijarMaximo(const char* valor) {
    common::GrabaDfg(QStringLiteral("EMAIL_TAMANO_MAXIMO"), QString::fromLatin1(valor), QString(),
                     false, QStringLiteral("DATOS"), true);
}

QString Aviso(const QString& ruta, const char* mide, const char* maximo) {
    return QStringLiteral(
               "Cuenta ventas@demo.test: el mensaje del archivo %1 mide %2 MB, más que "
               "EMAIL_TAMANO_MAXIMO (%3 MB), y no se importa")
        .arg(ruta, QString::fromLatin1(mide), QString::fromLatin1(maximo));
}

}  // namespace

TEST(TamanoMaximoMensaje, MegabytesEnterosOElPredeterminado) {
    const std::pair<const char*, qint64> casos[] = {
        {"", 100 * Mega},
        {" ", 100 * Mega},
        {"abc", 100 * Mega},
        {"0", 100 * Mega},
        {"-5", 100 * Mega},
        {"1.5", 100 * Mega},
        {"1", Mega},
        {" 250 ", 250 * Mega},
        {"2047", 2047 * Mega},
        // More than the mail store ever reads, and more than 64 bits hold.
        {"2048", platform::mail::TamanoMaximoLegible},
        {"9223372036854775807", platform::mail::TamanoMaximoLegible},
        {"99999999999999999999", 100 * Mega},
    };
    for (const auto& [valor, bytes] : casos)
        EXPECT_EQ(TamanoMaximoDeAjuste(QString::fromLatin1(valor)), bytes) << valor;
}

// A sparse file of 4.1 GiB under the default of 100 MB: two imports pass
// over it quickly, with no more memory than a small message takes.
TEST_F(Importacion, MensajeDeMasDe4GiBSePasaPorAltoSinLeerlo) {
    const QString enorme =
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("enorme"), QStringLiteral("a@x.test"),
                                              QStringLiteral("x")),
                        ahora.addSecs(-90));
    ASSERT_TRUE(pruebas::AgrandarConHueco(enorme, (qint64(41) << 30) / 10));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("bueno"), QStringLiteral("b@x.test"),
                                          QStringLiteral("y")),
                    ahora.addSecs(-30));
    Resultado() = {};
    const long antes = pruebas::MaximoResidenteKB();
    Importar();
    Importar();
    EXPECT_LT(pruebas::MaximoResidenteKB() - antes, 64 << 10);
    ASSERT_EQ(Filas().size(), 1);
    EXPECT_EQ(Filas()[0][QStringLiteral("ASUNTO")], QStringLiteral("bueno"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    EXPECT_EQ(Log().count(Aviso(enorme, "4198.4", "100.0")), 1) << Log().toStdString();
    EXPECT_EQ(Resultado().demasiadoGrandes, 2);
    EXPECT_EQ(Resultado().pasados, 0);
    EXPECT_TRUE(estado::FallosDeLaCuenta(QStringLiteral("ventas@demo.test")).isEmpty());
}

// The setting is in megabytes; raised, the message passed over is imported,
// since it was never counted as a failure.
TEST_F(Importacion, ElMaximoSeFijaEnMegabytes) {
    const QString grande =
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("grande"), QStringLiteral("a@x.test"),
                                              QString(Mega + Mega / 2, u'x')),
                        ahora.addSecs(-60));
    Resultado() = {};
    FijarMaximo("1");
    for (int i = 0; i < 4; ++i) Importar();
    EXPECT_TRUE(Filas().isEmpty());
    EXPECT_EQ(Log().count(Aviso(grande, "1.5", "1.0")), 1) << Log().toStdString();
    EXPECT_EQ(Resultado().demasiadoGrandes, 4);
    EXPECT_EQ(Resultado().apartados, 0);

    FijarMaximo("2");
    Importar();
    ASSERT_EQ(Filas().size(), 1);
    EXPECT_EQ(Filas()[0][QStringLiteral("ASUNTO")], QStringLiteral("grande"));
}
