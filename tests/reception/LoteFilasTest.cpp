// Unattended, the rows of an import go to the database in batches, one
// transaction each; with a window, each row on its own. A batch the server
// undoes to end a deadlock is sent again; one that cannot be completed is
// left to the next import, and counts against no message.
#include "ImportacionPrueba.h"
#include "ConexionPrueba.h"
#include "platform/db/Motores.h"
#include "reception/ResultadoRecepcion.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

using namespace reception;
using pruebas::Importacion;

namespace {

// Number of messages placed in the inbox; every row, folder and count check in both tests is
// measured against it.
constexpr int Mensajes = 5;

QByteArray ConAdjunto(int i) {
    const QByteArray n = QByteArray::number(i);
    return "From: a" + n + "@x.test\r\nSubject: pedido " + n + "\r\nMessage-ID: <m" + n +
           "@x.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\ntexto\r\n"
           "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"p" + n +
           ".txt\"\r\n\r\ndatos " + n + "\r\n--B--\r\n";
}

// Fills the inbox with the Mensajes messages, arriving 100 down to 96 seconds before ahora. It
// then installs a ConexionPrueba that records the SQL sent and can raise deadlocks on demand.
class Lotes : public Importacion {
protected:
    // Non-owning; the connection itself is owned by common::Datos() once SetUp hands it over.
    pruebas::ConexionPrueba* conexion = nullptr;

    void SetUp() override {
        Importacion::SetUp();
        for (int i = 0; i < Mensajes; ++i) bandeja.Agregar(ConAdjunto(i), ahora.addSecs(-100 + i));
        auto simulada = std::make_unique<pruebas::ConexionPrueba>(
            platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
        // The pointer is taken before the move, because simulada is empty afterwards.
        conexion = simulada.get();
        common::Datos().EstablecerConexion(std::move(simulada));
        // Clears the counters so each test starts from zero.
        Resultado() = {};
    }
    // Each row's attachment, in its message's folder.
    void CadaFilaConSuAdjunto() {
        const auto filas = Filas();
        ASSERT_EQ(filas.size(), Mensajes);
        // Collects the UIDLs so that a repeated one, meaning two rows from one message, shows up
        // as fewer than Mensajes.
        QSet<QString> distintas;
        for (const auto& f : filas) {
            distintas.insert(f.value(QStringLiteral("UIDL")));
            const QStringList archivos =
                QDir(vista.adjuntos + u'/' + f.value(QStringLiteral("UIDL"))).entryList(QDir::Files);
            EXPECT_EQ(archivos.size(), 1) << f.value(QStringLiteral("ASUNTO")).toStdString();
        }
        EXPECT_EQ(distintas.size(), Mensajes);
    }
};

struct Interbloqueo {
    const char* nombre;
    int desde;    // the insert that meets it first
    int veces;    // in a row
    bool termina;  // the batch goes in within this import
};

class Interbloqueos : public Lotes, public ::testing::WithParamInterface<Interbloqueo> {};

}  // namespace

// Runs twice on one fixture. With a window, no transaction statements are sent. Unattended, the
// five rows go as one BEGIN/COMMIT pair. Resultado is not reset between passes, so the second
// import's five new rows add to the first's and give 2 * Mensajes.
TEST_F(Lotes, SinOperadorUnaTransaccionYConVentanaCadaFilaSola) {
    for (const bool desatendido : {false, true}) {
        SCOPED_TRACE(desatendido);
        // Emptying the table and the record lets the second pass insert everything again and count
        // only its own statements.
        common::Datos().EjecutarSQL(QStringLiteral("DELETE FROM V_MA_EMAILMOV"), 0);
        conexion->enviadas.clear();
        // Engaged only in the unattended pass; its lifetime covers Importar.
        std::optional<pruebas::SinOperador> sinOperador;
        if (desatendido) sinOperador.emplace();
        Importar();
        EXPECT_EQ(conexion->enviadas.count(QStringLiteral("BEGIN TRANSACTION")), desatendido ? 1 : 0);
        EXPECT_EQ(conexion->enviadas.count(QStringLiteral("COMMIT TRANSACTION")), desatendido ? 1 : 0);
        CadaFilaConSuAdjunto();
    }
    EXPECT_EQ(Resultado().nuevos, 2 * Mensajes);
}

// The first two cases keep resending until the batch goes in. In sin_fin, 1000 deadlocks exhaust
// the attempts, so the batch is abandoned: no rows, no message skipped, and nothing asked of the
// operator.
TEST_P(Interbloqueos, ElLoteSeReenviaOQuedaParaLaSiguiente) {
    const pruebas::SinOperador sinOperador;
    conexion->interbloqueoEn = QStringLiteral("INSERT INTO V_MA_EMAILMOV");
    conexion->interbloqueoDesde = GetParam().desde;
    conexion->interbloqueos = GetParam().veces;
    Importar();
    EXPECT_EQ(Resultado().pasados, 0);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    if (GetParam().termina) {
        EXPECT_EQ(Resultado().nuevos, Mensajes);
        EXPECT_EQ(Resultado().abandonadas, 0);
        CadaFilaConSuAdjunto();
        return;
    }
    EXPECT_EQ(Resultado().nuevos, 0);
    EXPECT_EQ(Resultado().abandonadas, 1);
    EXPECT_TRUE(Filas().isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("un fallo que no es de ningún mensaje"))) << Log().toStdString();

    // With deadlocks off, the abandoned batch goes in on the next import, and all five messages
    // count as new.
    conexion->interbloqueos = 0;
    Importar();
    EXPECT_EQ(Resultado().nuevos, Mensajes);
    EXPECT_EQ(Resultado().pasados, 0);
    CadaFilaConSuAdjunto();
}

INSTANTIATE_TEST_SUITE_P(Casos, Interbloqueos,
                         ::testing::Values(Interbloqueo{"uno", 3, 1, true},
                                           Interbloqueo{"varios_seguidos", 3, 4, true},
                                           Interbloqueo{"sin_fin", 3, 1000, false}),
                         [](const ::testing::TestParamInfo<Interbloqueo>& i) { return std::string(i.param.nombre); });
