/*
 * Tests the reception window Form1: what Cargar fills in and creates, and how Recibir, Cancelar
 * and the progress bar behave. Cargar lists the accounts stored in V_MA_EMAILMOV in the combo. It
 * takes the attachment folder from EMAIL_CARPETAADJUNTOS or a default under the program folder,
 * creates and saves it, and arms Timer2 only when that folder is usable. Each test resets the
 * context and connects to GESTION before building the window, so rows can be seeded first. Dialogs
 * are checked through the scripted prompts.
 */
#include "ventana/Form1.h"
#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "platform/runtime/Entorno.h"
#include "ApoyoAvisos.h"
#include "BuzonPrueba.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace ventana;

namespace {
class Ventana : public ::testing::Test {
protected:
    QTemporaryDir dir;
    pruebas::VariableEntorno datos{"RECEPCION_DATOS", dir.filePath(QStringLiteral("datos"))};
    pruebas::PromptsGuionados prompts;

    void SetUp() override {
        common::ReiniciarContexto();
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        // The program folder; the default attachment and Mails folders are made under it.
        platform::runtime::EstablecerCarpetaAplicacion(dir.filePath(QStringLiteral("programa")));
        QDir().mkpath(dir.filePath(QStringLiteral("programa")));
        platform::runtime::EstablecerLineaComandos(QStringLiteral("@DbName=GESTION;@Usuario=ANA;"));
        // A database with rows before the window opens.
        common::Datos().SetBaseDeDatos(QStringLiteral("GESTION"));
        common::Datos().Conectar(false, 3, QString(), true, true);
    }
    void TearDown() override {
        platform::runtime::EstablecerLineaComandos(QString());
        platform::runtime::EstablecerCarpetaAplicacion(QString());
        common::ReiniciarContexto();
    }
    void Sql(const QString& s) { common::Datos().EjecutarSQL(s); }
    QString Ajuste() {
        QString aux;
        return common::Cfg(QStringLiteral("EMAIL_CARPETAADJUNTOS"), aux);
    }
    QStringList Cuentas(Form1& f) {
        QStringList l;
        for (int i = 0; i < f.CmbCuentas()->count(); ++i) l << f.CmbCuentas()->itemText(i);
        return l;
    }
};
}  // namespace

TEST_F(Ventana, CargaConCuentasYCarpetasPorDefecto) {
    // Five rows: an account, a blank, an empty value, a padded account and a duplicate. The combo
    // gets "Todas" plus two entries: blanks are dropped, the duplicate appears once and padding is
    // kept as stored.
    const QStringList filas{QStringLiteral("ventas@x.test"), QStringLiteral("  "), QString(),
                            QStringLiteral(" soporte@x.test "), QStringLiteral("ventas@x.test")};
    for (qsizetype i = 0; i < filas.size(); ++i)
        Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL, CuentaEmail) VALUES ('u%1', '%2')").arg(i).arg(filas[i]));
    Form1 f;
    f.Cargar();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Recepcion de Email"));
    const QStringList cuentas = Cuentas(f);
    ASSERT_EQ(cuentas.size(), 3);
    EXPECT_EQ(cuentas[0], QStringLiteral("Todas"));
    EXPECT_TRUE(cuentas.contains(QStringLiteral(" soporte@x.test ")));  // listed as stored
    EXPECT_EQ(f.TextoCuentas(), QString());
    EXPECT_EQ(f.Estado(), QStringLiteral("..."));
    // The default ends with a slash and is both used and saved back to the configuration.
    const QString adjuntos = dir.filePath(QStringLiteral("programa/EMAIL/ADJUNTOS/"));
    EXPECT_EQ(f.CarpetaAdjuntos(), adjuntos);
    EXPECT_EQ(Ajuste(), adjuntos);
    EXPECT_TRUE(QDir(adjuntos).exists());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("programa/Mails"))).exists());
    EXPECT_TRUE(f.Timer2()->isActive());
    EXPECT_EQ(f.Timer2()->interval(), 65535);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    EXPECT_EQ(f.size(), QSize(295, 264));
}

TEST_F(Ventana, TablaVaciaSinTodas) {
    Form1 f;
    f.Cargar();
    // With no accounts, not even "Todas" is added.
    EXPECT_EQ(f.CmbCuentas()->count(), 0);
}

TEST_F(Ventana, CarpetasYaCreadasNoSonUnFalloYLosAdjuntosVanAEllas) {
    // EMAIL/ alone (a lost setting), then EMAIL/ADJUNTOS/ too (a second database).
    for (const char* ya : {"programa/EMAIL", "programa/EMAIL/ADJUNTOS"}) {
        // Each pass deletes the saved setting, so the default path is worked out again over
        // folders that already exist.
        QDir().mkpath(dir.filePath(QString::fromLatin1(ya)));
        Sql(QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE Clave = 'EMAIL_CARPETAADJUNTOS'"));
        Form1 f;
        f.Cargar();
        EXPECT_TRUE(prompts->Preguntas().isEmpty()) << ya << ": " << prompts->Preguntas().value(0).texto.toStdString();
        EXPECT_EQ(f.CarpetaAdjuntos(), dir.filePath(QStringLiteral("programa/EMAIL/ADJUNTOS/")));
        EXPECT_EQ(Ajuste(), f.CarpetaAdjuntos());
        EXPECT_TRUE(f.Timer2()->isActive());
    }
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::BuzonPrueba bandeja(dir.filePath(QStringLiteral("correo")), QStringLiteral("ventas@x.test"));
    // A multipart message with one text attachment, nota.txt.
    bandeja.Agregar("From: a@x.test\r\nSubject: con adjunto\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nhola\r\n"
                    "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"nota.txt\"\r\n\r\nx\r\n--B--\r\n",
                    QDateTime::currentDateTime().addSecs(-60), QStringLiteral("ADJ1"));
    Form1 f;
    f.Cargar();
    f.SetTextoCuentas(QStringLiteral("ventas@x.test"));
    // Recibir imports the typed account; the attachment goes to a subfolder of the default folder.
    f.CmdRecibir()->click();
    EXPECT_TRUE(prompts->Preguntas().isEmpty()) << prompts->Preguntas().value(0).texto.toStdString();
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("programa/EMAIL/ADJUNTOS"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // The subfolder's name is read back, not assumed; it must hold nota.txt.
    const QString uidl = QDir(dir.filePath(QStringLiteral("programa/EMAIL/ADJUNTOS"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("programa/EMAIL/ADJUNTOS/%1/nota.txt").arg(uidl))));
}

// The account is the one shown when "Recibir" was pressed: what the operator
// types while the import runs does not decide where its rows are filed.
TEST_F(Ventana, LoQueSeEscribeDuranteLaImportacionNoCambiaLaCuenta) {
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::BuzonPrueba bandeja(dir.filePath(QStringLiteral("correo")), QStringLiteral("ventas@x.test"));
    for (int i = 0; i < 3; ++i)
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("m%1").arg(i), QStringLiteral("a@x.test"), QStringLiteral("x")),
                        QDateTime::currentDateTime().addSecs(-60 + i));
    Form1 f;
    f.Cargar();
    f.SetTextoCuentas(QStringLiteral("ventas@x.test"));
    // Typed while the import yields to the message loop.
    QTimer::singleShot(0, &f, [&] { f.SetTextoCuentas(QStringLiteral("otra@x.test")); });
    // The zero-delay timer fires only when the import yields to the event loop, so the new text is
    // typed in the middle of the import.
    f.CmdRecibir()->click();
    EXPECT_TRUE(prompts->Preguntas().isEmpty()) << prompts->Preguntas().value(0).texto.toStdString();
    platform::db::Recordset rs;
    // Grouped by account, there must be exactly one group, the account shown at the click, holding
    // all three rows.
    common::Datos().AbrirRecordset(QStringLiteral("SELECT CuentaEmail, COUNT(*) AS n FROM V_MA_EMAILMOV GROUP BY CuentaEmail"), rs);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("CuentaEmail")).Value().toString(), QStringLiteral("ventas@x.test"));
    EXPECT_EQ(rs.Fields(QStringLiteral("n")).Value().toInt(), 3);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
}

TEST_F(Ventana, CarpetaQueNoSePuedeCrearNombraLaRutaYNoArmaElTemporizador) {
    // EMAIL is a file, so EMAIL/ADJUNTOS/ cannot be made.
    pruebas::EscribirArchivo(dir.filePath(QStringLiteral("programa/EMAIL")), "x");
    prompts->Encolar(5);  // Ignore: go on with the next step
    Form1 f;
    f.Cargar();
    // Two messages: the first names the path that blocked creation, the second is the
    // unreachable-folder warning; the timer stays off.
    ASSERT_EQ(prompts->Preguntas().size(), 2);
    EXPECT_TRUE(prompts->Preguntas()[0].texto.contains(dir.filePath(QStringLiteral("programa/EMAIL"))))
        << prompts->Preguntas()[0].texto.toStdString();
    EXPECT_TRUE(prompts->Preguntas()[1].texto.startsWith(QStringLiteral("La ruta configurada como carpeta de adjuntos")));
    EXPECT_FALSE(f.Timer2()->isActive());
}

// A configured folder that does not exist yet is created and used exactly as written, with no
// slash added.
TEST_F(Ventana, CarpetaConfiguradaQueFaltaSeCreaYSeGrabaOtraVez) {
    const QString carpeta = dir.filePath(QStringLiteral("adjuntos-nuevos"));
    common::GrabaDfg(QStringLiteral("EMAIL_CARPETAADJUNTOS"), carpeta, QString(), false, QStringLiteral("DATOS"), true);
    Form1 f;
    f.Cargar();
    EXPECT_TRUE(QDir(carpeta).exists());
    EXPECT_EQ(f.CarpetaAdjuntos(), carpeta);
    EXPECT_TRUE(f.Timer2()->isActive());
}

// A path under a missing root cannot be made, so one warning appears with fixed text, style and
// title.
TEST_F(Ventana, CarpetaInalcanzableAvisaYNoArmaElTemporizador) {
    common::GrabaDfg(QStringLiteral("EMAIL_CARPETAADJUNTOS"), QStringLiteral("/unidad-que-no-existe/adjuntos"),
                     QString(), false, QStringLiteral("DATOS"), true);
    Form1 f;
    f.Cargar();
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_EQ(prompts->Preguntas()[0].texto, QStringLiteral(
        "La ruta configurada como carpeta de adjuntos no existe o es inaccesible. No podra recibir "
        "mail hasta que configure una ruta correcta"));
    EXPECT_EQ(prompts->Preguntas()[0].estilo, 64);
    EXPECT_EQ(prompts->Preguntas()[0].titulo, QStringLiteral("Aviso al operador"));
    EXPECT_FALSE(f.Timer2()->isActive());
    // The Mails folder is not created either once the attachment folder has failed.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("programa/Mails"))).exists());
}

TEST_F(Ventana, CancelarSoloMarcaLaBandera) {
    Form1 f;
    f.Cargar();
    EXPECT_EQ(f.CancelarRecepcion(), 0);
    // The button is found by its caption.
    for (QPushButton* b : f.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancelar")) b->click();
    // The flag goes from 0 to -1, and the status text stays as it was.
    EXPECT_EQ(f.CancelarRecepcion(), -1);
    EXPECT_EQ(f.Estado(), QStringLiteral("..."));
}

TEST_F(Ventana, RecibirNoSeOfreceMientrasSeImporta) {
    Form1 f;
    f.Cargar();
    bool habilitadoDurante = true;
    // The empty account's prompt opens while the import runs.
    prompts->OkTrasAccion([&] { habilitadoDurante = f.CmdRecibir()->isEnabled(); });
    // The callback runs while the prompt is open during the import and records whether Recibir was
    // enabled then. Afterwards the button is enabled again and the status reads Finalizado.
    f.CmdRecibir()->click();
    EXPECT_FALSE(habilitadoDurante);
    EXPECT_TRUE(f.CmdRecibir()->isEnabled());
    EXPECT_EQ(f.Estado(), QStringLiteral("Finalizado"));
}

// Hidden, the bar is told its value only when the window is shown again;
// the value read back is always the last one set.
TEST_F(Ventana, LaBarraOcultaMuestraSuValorAlVolverAVerse) {
    Form1 f;
    f.SetRangoBarra(0, 10);
    QProgressBar* barra = f.findChild<QProgressBar*>();
    ASSERT_NE(barra, nullptr);
    f.hide();
    // Values set while hidden are kept by ValorBarra. 11 lies outside 0..10 and is dropped,
    // leaving 7.
    for (int i = 1; i <= 7; ++i) f.SetValorBarra(i);
    f.SetValorBarra(11);  // out of range: ignored, as by the bar itself
    EXPECT_EQ(f.ValorBarra(), 7);
    f.show();
    EXPECT_EQ(barra->value(), 7);
    // A value set while minimised is on the bar after showNormal.
    f.showMinimized();
    f.SetValorBarra(9);
    f.showNormal();
    EXPECT_EQ(barra->value(), 9);
    f.SetRangoBarra(0, 3);  // a shorter range starts the bar again, as Qt's does
    // Only equality is checked: after a shorter range, ValorBarra reads whatever the bar itself
    // holds.
    EXPECT_EQ(f.ValorBarra(), barra->value());
}
