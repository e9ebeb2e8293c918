// The period of the import: its edges, and when reading its setting fails.
#include "ImportacionPrueba.h"
#include "ConexionPrueba.h"
#include "platform/db/Motores.h"
#include "reception/PeriodoImportacion.h"

using pruebas::Importacion;

// A failure that escapes the reading of the setting is put to the operator;
// on Ignore the default period still applies, so the period's mail comes in
// and older mail stays out.
TEST_F(Importacion, FalloAlLeerElAjusteDejaElPeriodoPorDefecto) {
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("hoy"), QStringLiteral("a@x.test"), QStringLiteral("1")),
                    ahora.addSecs(-10));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("hace 40 dias"), QStringLiteral("a@x.test"), QStringLiteral("2")),
                    ahora.addDays(-40));
    auto simulada = std::make_unique<pruebas::ConexionPrueba>(
        platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
    simulada->sustituto = [](const QString& sql) -> std::unique_ptr<platform::db::Cursor> {
        if (sql.startsWith(QStringLiteral("SELECT VALOR")) && sql.contains(QStringLiteral("ACTUALIZA_OUTLOOK")))
            throw platform::runtime::ErrorSistema{3021, QStringLiteral("lectura rota"), QStringLiteral("prueba")};
        return nullptr;
    };
    common::Datos().EstablecerConexion(std::move(simulada));
    // The reading's own report raises again, so the failure reaches the import.
    int preguntas = 0;
    prompts->AlPreguntar([&](const platform::ui::Pregunta&) -> int {
        if (++preguntas == 1)
            throw platform::runtime::ErrorSistema{3021, QStringLiteral("lectura rota"), QStringLiteral("prueba")};
        return platform::ui::Respuesta::Ignore;
    });
    Importar();
    ASSERT_EQ(Filas().size(), 1);
    EXPECT_EQ(Filas()[0][QStringLiteral("ASUNTO")], QStringLiteral("hoy"));
    EXPECT_EQ(preguntas, 2);
}

// Each period runs from the first second of its start day to the last one of
// the reference day: a message at 00:00:00 belongs to its day.
TEST(PeriodoImportacion, BordesDeCadaPeriodo) {
    const QDateTime referencia(QDate(2026, 12, 8), QTime(21, 5, 9));
    const struct {
        const char* ajuste;
        QDate inicio;
    } casos[] = {
        {"Dia Actual", QDate(2026, 12, 8)},      {"Ultima Semana", QDate(2026, 12, 1)},
        {"Ultimos 3 Días", QDate(2026, 12, 5)},  {"Ultimos 5 Días", QDate(2026, 12, 3)},
        {"Ultimo Mes", QDate(2026, 11, 8)},      {"Ultimos 2 Meses", QDate(2026, 10, 8)},
    };
    const auto segundos = [](const QDate& dia, const QTime& hora) {
        return std::optional<qint64>(QDateTime(dia, hora).toSecsSinceEpoch());
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ajuste);
        QString fd, fh;
        reception::CalcularPeriodo(QString::fromUtf8(c.ajuste), referencia, referencia, fd, fh);
        const QDate fin = referencia.date();
        EXPECT_TRUE(reception::EnPeriodo(segundos(c.inicio, QTime(0, 0, 0)), fd, fh));
        EXPECT_FALSE(reception::EnPeriodo(segundos(c.inicio.addDays(-1), QTime(23, 59, 59)), fd, fh));
        EXPECT_TRUE(reception::EnPeriodo(segundos(fin, QTime(23, 59, 59)), fd, fh));
        EXPECT_FALSE(reception::EnPeriodo(segundos(fin.addDays(1), QTime(0, 0, 0)), fd, fh));
    }
}

// Through the import: mail that arrived at midnight today is today's.
TEST_F(Importacion, DiaActualEmpiezaALas000000) {
    common::GrabaDfg(QStringLiteral("ACTUALIZA_OUTLOOK"), QStringLiteral("Dia Actual"), QString(), false,
                     QStringLiteral("DATOS"), true);
    const QDateTime medianoche(ahora.date(), QTime(0, 0, 0));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("a medianoche"), QStringLiteral("a@x.test"), QStringLiteral("1")),
                    medianoche);
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("ayer"), QStringLiteral("a@x.test"), QStringLiteral("2")),
                    medianoche.addSecs(-1));
    Importar();
    ASSERT_EQ(Filas().size(), 1);
    EXPECT_EQ(Filas()[0][QStringLiteral("ASUNTO")], QStringLiteral("a medianoche"));
}
