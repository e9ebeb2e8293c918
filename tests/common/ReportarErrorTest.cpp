/*
 * Covers the error-reporting helpers. ReportarError shows a dialog and appends a line to
 * CVERR.LOG, and AnotarAviso appends a notice line. CarpetaTemporal and CarpetaTrazas choose the
 * folders for the log and the traces from TEMP, TMP and XDG_STATE_HOME. GrabaError writes a row
 * into AUX_ERR, and FormatearFecha applies the day/month patterns. Tests script operator answers
 * through prompts, read the log back through the fixture, and run against a fixed clock, so log
 * stamps and AUX_ERR dates are exact.
 */
#include "common/ReportarError.h"
#include "common/ArchivoTemporal.h"
#include "BasePrueba.h"
#include "ErrorEsperado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace common;
using platform::runtime::ErrorSistema;
using pruebas::MomentoFijo;

namespace {
class Reportar : public pruebas::BaseConectada {
protected:
    // Reads the whole log from the temporary folder as UTF-8; an empty string means no line was
    // written.
    QString Log() const { return QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG")))); }
};
}  // namespace

TEST_F(Reportar, MuestraElErrorYAnotaUnaLineaEnElLog) {
    prompts->Encolar(3);
    // The answer scripted above is what ReportarError returns; the style argument 18 is passed to
    // the dialog unchanged.
    EXPECT_EQ(ReportarError(ErrorSistema{13, QStringLiteral("Type mismatch"), QStringLiteral("Proyecto1")}, 18,
                            QStringLiteral("Cfg")),
              3);
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    const auto& p = prompts->Preguntas()[0];
    EXPECT_EQ(p.texto, QStringLiteral("Ha ocurrido el Siguiente Error (13) Type mismatch"));
    EXPECT_EQ(p.estilo, 18);
    // The title is the error's source, then " - " and the routine name, then the fixed caption.
    EXPECT_EQ(p.titulo, QStringLiteral("Proyecto1 - Cfg Aviso al operador!!! "));
    // The log records the routine and the message, then the text of the operator's answer, and
    // ends the line with CRLF.
    EXPECT_EQ(Log(), QStringLiteral("12-08-2026 21:05:09 Rutina: - Cfg Mensaje Ha ocurrido el Siguiente "
                                    "Error (13) Type mismatch Respondió : Abortar\r\n"));
}

// A notice is one line of its own shape, whatever its text holds: a tool
// reading the log tells notices from the operator's answers.
TEST_F(Reportar, UnAvisoEsUnaLineaConSuForma) {
    prompts->Encolar(3);
    ReportarError(ErrorSistema{13, QStringLiteral("x"), QStringLiteral("P")}, 18, QStringLiteral("Cfg"));
    // Each CR and each LF in the message becomes a space and trailing blanks are dropped, so
    // "no\r\nsegunda\n" is logged as "no  segunda".
    AnotarAviso(QStringLiteral("«mbsync» terminó con código 1:\nError: no\r\nsegunda\n"), QStringLiteral("Sincronizar"));
    AnotarAviso(QStringLiteral("sin rutina"));
    const QStringList lineas = Log().split(QStringLiteral("\r\n"));
    // Three lines, plus the empty remainder after the last CRLF.
    ASSERT_EQ(lineas.size(), 4) << Log().toStdString();
    EXPECT_TRUE(lineas[0].contains(QStringLiteral(" Rutina: - Cfg Mensaje ")));
    EXPECT_EQ(lineas[1], QStringLiteral("12-08-2026 21:05:09 Aviso: Sincronizar Mensaje «mbsync» terminó con código 1: "
                                        "Error: no  segunda"));
    // With no routine given, the notice shows "-" in its place.
    EXPECT_EQ(lineas[2], QStringLiteral("12-08-2026 21:05:09 Aviso: - Mensaje sin rutina"));
    EXPECT_TRUE(lineas[3].isEmpty());
}

TEST_F(Reportar, SinRutinaYConBlancosEnLaDescripcion) {
    prompts->Encolar(5);
    // Without a routine the title drops the " - " part, and the description is trimmed before it
    // is shown and logged.
    ReportarError(ErrorSistema{-2147217900, QStringLiteral("  Falta la tabla  "), QStringLiteral("ADO")});
    const auto& p = prompts->Preguntas().at(0);
    EXPECT_EQ(p.titulo, QStringLiteral("ADO Aviso al operador!!! "));
    EXPECT_EQ(p.texto, QStringLiteral("Ha ocurrido el Siguiente Error (-2147217900) Falta la tabla"));
    EXPECT_EQ(Log(), QStringLiteral("12-08-2026 21:05:09 Rutina:  Mensaje Ha ocurrido el Siguiente Error "
                                    "(-2147217900) Falta la tabla Respondió : Ignorar\r\n"));
}

TEST_F(Reportar, CadaRespuestaConSuTextoYElLogCrece) {
    const struct {
        int respuesta;
        const char* texto;
    } casos[] = {{1, ""}, {2, "Cancelar"}, {3, "Abortar"}, {4, "Reintentar"},
                 {5, "Ignorar"}, {6, "Sí"}, {7, "No"}, {0, ""}};
    for (const auto& c : casos) {
        prompts->Encolar(c.respuesta);
        EXPECT_EQ(ReportarError(ErrorSistema{5, QStringLiteral("x"), {}}, 0, QStringLiteral("R")), c.respuesta);
    }
    const QStringList lineas = Log().split(QStringLiteral("\r\n"));
    // Each call appends rather than rewriting the log.
    ASSERT_EQ(lineas.size(), 9);  // eight lines and what follows the last line end
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(lineas[i].endsWith(QStringLiteral(" Respondió : ") + QString::fromUtf8(casos[i].texto)))
            << lineas[i].toStdString();
    EXPECT_TRUE(lineas[8].isEmpty());
}

TEST_F(Reportar, ErrorCeroNoPreguntaPeroCreaElLogVacio) {
    // Error number 0 shows nothing and returns 0, yet the log file is still created, empty.
    EXPECT_EQ(ReportarError(ErrorSistema{0, QStringLiteral("nada"), {}}, 18, QStringLiteral("Cfg")), 0);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    ASSERT_TRUE(QFile::exists(EnTemporal(QStringLiteral("CVERR.LOG"))));
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(Reportar, CarpetaDelLogSegunTempYTmp) {
    // Without TMP, the user's own folder: never the shared temp folder.
    QTemporaryDir equipo;  // the system temp folder
    // TMPDIR points at a throwaway folder, so the last check can prove that nothing was written to
    // the system temp folder.
    pruebas::VariableEntorno tmpdir{"TMPDIR", equipo.path()};
    pruebas::VariableEntorno estado{"XDG_STATE_HOME", dir.filePath(QStringLiteral("estado"))};
    const QString usuario = dir.filePath(QStringLiteral("estado/recepcion-email"));
    const QString propia = dir.path();
    const struct {
        QString temp, tmp, carpeta;
    } casos[] = {
        {QString(), propia, usuario},                              // TEMP unset: TMP is not looked at
        {QStringLiteral(""), propia, usuario},
        {QStringLiteral("C:/otra"), QStringLiteral(""), usuario},  // TMP empty
        {QStringLiteral("C:/otra"), QStringLiteral("   "), usuario},
        {QStringLiteral("C:/otra"), propia, propia},               // TEMP tested, TMP taken
        {QStringLiteral("C:/otra"), QStringLiteral("  ") + propia + QStringLiteral("  "), propia},
    };
    // Worked rule from the cases: TMP is read only when TEMP is set and not empty; TMP is trimmed;
    // a blank TMP, or TEMP unset or empty, sends everything to XDG_STATE_HOME/recepcion-email. The
    // result always ends with "/".
    for (const auto& c : casos) {
        pruebas::VariableEntorno temp2{"TEMP", c.temp};
        pruebas::VariableEntorno tmp2{"TMP", c.tmp};
        EXPECT_EQ(CarpetaTemporal(), c.carpeta + QLatin1Char('/')) << c.temp.toStdString() << "|" << c.tmp.toStdString();
    }
    // With TEMP unset, a real report must land in the user's own folder and nowhere else.
    pruebas::VariableEntorno sinTemp{"TEMP", QString()};
    prompts->Encolar(3);
    ReportarError(ErrorSistema{5, QStringLiteral("x"), {}});
    EXPECT_FALSE(pruebas::LeerArchivo(QDir(usuario).filePath(QStringLiteral("CVERR.LOG"))).isEmpty());
    EXPECT_FALSE(QFile::exists(EnTemporal(QStringLiteral("CVERR.LOG"))));
    EXPECT_TRUE(QDir(equipo.path()).isEmpty());
    // The user's folder is created without read access for group or others.
    EXPECT_EQ(QFileInfo(usuario).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

// What another user left in a shared TMP under the log's and the traces'
// names: the program writes its own files in the user's folder, says so once
// on stderr, and what was planted (and what a link points at) stays as it was.
TEST_F(Reportar, ElLogYLasTrazasDeOtroUsuarioNoSeTocan) {
    // Giving a file to another owner with chown requires root, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "poner archivos de otro usuario necesita root";
    pruebas::VariableEntorno estado{"XDG_STATE_HOME", dir.filePath(QStringLiteral("estado"))};
    const QString usuario = dir.filePath(QStringLiteral("estado/recepcion-email/"));
    const QString victima = dir.filePath(QStringLiteral("victima.db"));
    pruebas::EscribirArchivo(victima, "estado");
    // The temporary folder is opened to every user so files can be planted in it as in a shared
    // temp folder.
    const QByteArray nativa = QFile::encodeName(Temporal());
    ::chmod(nativa.constData(), 01777);
    const struct {
        const char* que;
        std::function<void()> poner;
    } casos[] = {
        {"log de otro usuario",
         [&] {
             pruebas::EscribirArchivo(EnTemporal(QStringLiteral("CVERR.LOG")), "ajeno\n");
             ASSERT_EQ(::chown(QFile::encodeName(EnTemporal(QStringLiteral("CVERR.LOG"))).constData(), 65534, 65534), 0);
         }},
        {"log que es un enlace", [&] { QFile::link(victima, EnTemporal(QStringLiteral("CVERR.LOG"))); }},
    };
    // For each planted file, one error and one notice must both land in the user's folder: exactly
    // two CRLF-ended lines.
    for (const auto& c : casos) {
        c.poner();
        prompts->Encolar(3);
        ReportarError(ErrorSistema{5, QStringLiteral("x"), {}});
        AnotarAviso(QStringLiteral("aviso"));
        EXPECT_EQ(QString::fromUtf8(pruebas::LeerArchivo(usuario + QStringLiteral("CVERR.LOG"))).count(QStringLiteral("\r\n")), 2)
            << c.que;
        // Both copies are removed so the next case starts with neither log present.
        QFile::remove(usuario + QStringLiteral("CVERR.LOG"));
        QFile::remove(EnTemporal(QStringLiteral("CVERR.LOG")));
    }
    // Following the link would have overwritten this file.
    EXPECT_EQ(pruebas::LeerArchivo(victima), QByteArray("estado"));

    // A trace folder another user made, full of links to the user's files.
    const QString trazas = EnTemporal(QStringLiteral("recepcion-email"));
    // A trace folder owned by another user, writable by all, under the name the program would use
    // in the temp folder.
    QDir().mkdir(trazas);
    ::chmod(QFile::encodeName(trazas).constData(), 0777);
    ASSERT_EQ(::chown(QFile::encodeName(trazas).constData(), 65534, 65534), 0);
    QFile::link(victima, trazas + QStringLiteral("/210509.txt"));
    // Such a folder is passed over, and traces go to the user's own folder instead.
    EXPECT_EQ(CarpetaTrazas(), usuario + QStringLiteral("trazas/"));
    Traza(1, QStringLiteral("Inicio"));
    CerrarTraza();
    // The trace for that time is written there, under the name the planted link has.
    EXPECT_EQ(pruebas::LeerArchivo(usuario + QStringLiteral("trazas/210509.txt")), QByteArray("Inicio\r\r\n"));
    // Cleaning a year later must neither follow the planted link nor remove it.
    BorrarTrazasViejas(MomentoFijo().addYears(1));
    EXPECT_EQ(pruebas::LeerArchivo(victima), QByteArray("estado"));
    EXPECT_TRUE(QFileInfo(trazas + QStringLiteral("/210509.txt")).isSymLink());
}

TEST_F(Reportar, UnaCarpetaQueNoExistePasaElErrorSinPreguntar) {
    // Points TMP at a folder that does not exist, so the log cannot be opened.
    pruebas::VariableEntorno tmp2{"TMP", dir.filePath(QStringLiteral("no/existe"))};
    // The failure reaches the caller.
    EXPECT_THAT([] { ReportarError(ErrorSistema{5, QStringLiteral("x"), {}}); }, pruebas::LanzaError(75));
    // The open failure, error 75, reaches the caller before any dialog is shown.
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    // The number it took is free again.
    EXPECT_EQ(platform::runtime::Archivos::Libre(), 1);
}

TEST_F(Reportar, GrabaErrorEscribeLaFilaDeAuxErr) {
    const QString sql = QStringLiteral("INSERT INTO X VALUES ('it''s')");
    QString proceso;
    // An empty proceso is filled in with the program's own name; the description is 300 characters
    // long.
    GrabaError(sql, proceso, -2147217900, QString(300, QLatin1Char('d')));
    EXPECT_EQ(proceso, QStringLiteral("recepcion-email"));
    QString otro = QStringLiteral("OTRO");
    // A non-empty proceso is left as the caller gave it, yet the row below still records the
    // program's own name.
    GrabaError(QStringLiteral("select 1"), otro, 2627, QStringLiteral("duplicada"));
    EXPECT_EQ(otro, QStringLiteral("OTRO"));

    const auto filas = Filas(Datos(), QStringLiteral("SELECT * FROM AUX_ERR ORDER BY ID"));
    ASSERT_EQ(filas.size(), 2);
    const QVariantMap& f = filas[0];
    EXPECT_EQ(f[QStringLiteral("Proceso")].toString(), QStringLiteral("recepcion-email"));
    EXPECT_EQ(f[QStringLiteral("Fecha")].toString(), QStringLiteral("08/12/26 21:05"));
    EXPECT_EQ(f[QStringLiteral("Error")].toLongLong(), -2147217900LL);
    // The description is cut to 250 characters, and the SQL keeps its doubled quote as given.
    EXPECT_EQ(f[QStringLiteral("Descripcion")].toString(), QString(250, QLatin1Char('d')));
    EXPECT_EQ(f[QStringLiteral("SQL")].toString(), sql);
    EXPECT_EQ(f[QStringLiteral("PC")].toString(), Equipo().NombrePC());
    EXPECT_EQ(f[QStringLiteral("Usuario")].toString(), QStringLiteral("ANA"));
    EXPECT_EQ(filas[1][QStringLiteral("Proceso")].toString(), QStringLiteral("recepcion-email"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Reportar, GrabaErrorSinTablaNoGuardaNiAvisa) {
    // Without the AUX_ERR table the insert fails, and GrabaError neither throws nor asks the
    // operator.
    Datos().EjecutarSQL(QStringLiteral("DROP TABLE AUX_ERR"));
    QString proceso;
    EXPECT_NO_THROW(GrabaError(QStringLiteral("select 1"), proceso, 5, QStringLiteral("x")));
    EXPECT_EQ(proceso, QStringLiteral("recepcion-email"));
    Datos().SetConectado(false);
    // The same holds with no connection at all.
    EXPECT_NO_THROW(GrabaError(QStringLiteral("select 1"), proceso, 5, QStringLiteral("x")));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Reportar, GrabaErrorConUnNumeroFueraDeRangoGuardaElRestoDeLaFila) {
    QString proceso;
    // 2^40 does not fit the Error column: that field is left null while the rest of the row is
    // still saved.
    GrabaError(QStringLiteral("select 1"), proceso, 1L << 40, QStringLiteral("grande"));
    const auto filas = Filas(Datos(), QStringLiteral("SELECT * FROM AUX_ERR"));
    ASSERT_EQ(filas.size(), 1);
    EXPECT_TRUE(filas[0][QStringLiteral("Error")].isNull());
    EXPECT_EQ(filas[0][QStringLiteral("Descripcion")].toString(), QStringLiteral("grande"));
}

TEST(FormatosFecha, PatronesDeDiaMesAnio) {
    const QDateTime m(QDate(2026, 3, 4), QTime(7, 8, 9));
    const struct {
        QString patron, texto;
    } casos[] = {
        {FormatoFechaHora(), QStringLiteral("04/03/26 07:08")},
        {FormatoFecha(), QStringLiteral("04/03/26")},
        {FormatoHora(), QStringLiteral("07:08")},
        {QStringLiteral("dd/mm/yyyy hh:mm:ss"), QStringLiteral("04/03/2026 07:08:09")},
        {QStringLiteral("mm:ss"), QStringLiteral("08:09")},  // before seconds: minutes
    };
    // "mm" reads as minutes when it follows "hh" or comes before "ss", and as the month otherwise,
    // so "mm:ss" gives 08:09.
    for (const auto& c : casos) EXPECT_EQ(FormatearFecha(m, c.patron), c.texto) << c.patron.toStdString();
    EXPECT_EQ(FormatoFechaHora(), QStringLiteral("dd/mm/yy hh:mm"));
    EXPECT_EQ(FormatoFecha(), QStringLiteral("dd/mm/yy"));
    EXPECT_EQ(FormatoHora(), QStringLiteral("hh:mm"));
}
