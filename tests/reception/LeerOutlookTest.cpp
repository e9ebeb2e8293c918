/*
 * Exercises the mail import end to end: each test fills a Maildir inbox, runs
 * reception::LeerOutlook through the fixture, and checks the rows in V_MA_EMAILMOV, the attachment
 * files, the prompts raised, the log and the per-account failure state. Some tests wrap the real
 * connection in ConexionPrueba, whose substitute callback answers or fails chosen statements and
 * whose record of sent SQL shows what a server would receive. Aperturas counts the message files
 * opened, through inotify. ImportacionTextos runs one text test against both the embedded database
 * and a MariaDB server.
 */
#include "ImportacionPrueba.h"
#include "common/ArchivoTemporal.h"
#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Entorno.h"
#include "BasePrueba.h"
#include "BuzonPrueba.h"
#include "ConexionPrueba.h"
#include "estado/FallosImportacion.h"
#include "ServidorMariaDb.h"
#include "VistaPrueba.h"
#include "platform/db/Motores.h"
#include "platform/mail/LecturaAnticipada.h"
#include "platform/ui/RespondedorDesatendido.h"
#include "reception/ResultadoRecepcion.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

using namespace reception;

using pruebas::Importacion;
using pruebas::SinOperador;

TEST_F(Importacion, ImportaUnaVezConColumnasYAdjuntos) {
    // The quotes show the rules for apostrophes: they are dropped from the address, the name and
    // the subject, and turned into double quotes in the body.
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("Pedido d'Ana"), QStringLiteral("Ana O'Brien <o'brien@cliente.test>"),
                                          QStringLiteral("Quiero 3 cajas, it's urgente")), ahora.addSecs(-3600));
    // A stored sample with three attachments, two of them sharing a name and one with a long name.
    const QByteArray conAdjuntos = pruebas::Correo(QStringLiteral("adjuntos-con-el-mismo-nombre-y-un-nombre-largo.eml"));
    bandeja.Agregar(conAdjuntos, ahora.addSecs(-60));
    Importar();
    auto filas = Filas();
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0][QStringLiteral("STATUS")], QStringLiteral("TXT"));
    EXPECT_EQ(filas[0][QStringLiteral("DE")], QStringLiteral("obrien@cliente.test"));
    EXPECT_EQ(filas[0][QStringLiteral("NOMBREDE")], QStringLiteral("Ana OBrien"));
    EXPECT_EQ(filas[0][QStringLiteral("ASUNTO")], QStringLiteral("Pedido dAna"));
    EXPECT_TRUE(filas[0][QStringLiteral("MENSAJE")].startsWith(QStringLiteral("Quiero 3 cajas, it\"s urgente")));
    EXPECT_EQ(filas[0][QStringLiteral("FECHAHORA")], ahora.addSecs(-3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    EXPECT_EQ(filas[0][QStringLiteral("USUARIO")], QStringLiteral("ANA"));
    EXPECT_EQ(filas[0][QStringLiteral("CUENTAEMAIL")], QStringLiteral("ventas@demo.test"));
    EXPECT_EQ(filas[0][QStringLiteral("TIPO")], QStringLiteral("R"));
    EXPECT_EQ(filas[0][QStringLiteral("TC")], QStringLiteral("OT"));
    EXPECT_EQ(filas[0][QStringLiteral("ELIMINADO")], QStringLiteral("0"));
    // The conversation identifier is checked by length alone: 32 characters.
    EXPECT_EQ(filas[0][QStringLiteral("IDCONVERSACION")].size(), 32);
    EXPECT_EQ(filas[1][QStringLiteral("CC")], QStringLiteral("jefe@demo.test"));
    const QString uidl = filas[1][QStringLiteral("UIDL")];
    // Attachments land in a folder named after the message's UIDL; the second factura.pdf is
    // expected as 'factura (2).pdf' and the long one under the fixed 50-letter name shown.
    EXPECT_EQ(pruebas::ArchivosBajo(vista.adjuntos),
              (QStringList{uidl + QStringLiteral("/ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWX.pdf"),
                           uidl + QStringLiteral("/factura (2).pdf"), uidl + QStringLiteral("/factura.pdf")}));
    // The progress bar must end full.
    EXPECT_EQ(vista.valor, vista.maximo);
    // A clean import raises no prompt.
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    QString aux;
    // After the run the period setting reads 'Ultima Semana', which PeriodosDelAjuste shows takes
    // messages up to six days old.
    EXPECT_EQ(common::Cfg(QStringLiteral("ACTUALIZA_OUTLOOK"), aux), QStringLiteral("Ultima Semana"));

    // A second run over the same inbox stores nothing more, but shows each subject.
    vista.estados.clear();
    Importar();
    EXPECT_EQ(Filas().size(), 2);
    EXPECT_TRUE(vista.estados.contains(QStringLiteral("Factura")));
}

TEST_F(Importacion, PeriodosDelAjuste) {
    // Four messages, 10 seconds, 4 days, 6 days and 40 days old.
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("hoy"), QStringLiteral("a@x.test"), QStringLiteral("1")), ahora.addSecs(-10));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("hace 4 dias"), QStringLiteral("a@x.test"), QStringLiteral("2")), ahora.addDays(-4));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("hace 6 dias"), QStringLiteral("a@x.test"), QStringLiteral("3")), ahora.addDays(-6));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("hace 40 dias"), QStringLiteral("a@x.test"), QStringLiteral("4")), ahora.addDays(-40));
    struct Caso { const char* ajuste; int filas; };
    // Current day keeps only the 10-second message; 3 days still leaves out the 4-day one; 5 days
    // adds it; a week adds the 6-day one; a month equals a week because nothing lies between 6 and
    // 40 days; 2 months takes all four. The spellings mix case and accents, and each is expected
    // to be understood.
    const Caso casos[] = {{"Dia Actual", 1}, {"ultimos 3 días", 1}, {"Ultimos 5 Días", 2}, {"ULTIMA SEMANA", 3},
                          {"Ultimo Mes", 3}, {"Ultimos 2 Meses", 4}};
    for (const Caso& c : casos) {
        // Rows are cleared each round so every count measures one import alone, not what earlier
        // rounds stored.
        common::Datos().EjecutarSQL(QStringLiteral("DELETE FROM V_MA_EMAILMOV"));
        common::GrabaDfg(QStringLiteral("ACTUALIZA_OUTLOOK"), QString::fromUtf8(c.ajuste), QString(), false, QStringLiteral("DATOS"), true);
        Importar();
        EXPECT_EQ(Filas().size(), c.filas) << c.ajuste;
    }
    // A value the table does not know: the import's failure, not each
    // message's; no message is tried or counted, and the log says it once.
    common::Datos().EjecutarSQL(QStringLiteral("DELETE FROM V_MA_EMAILMOV"));
    common::GrabaDfg(QStringLiteral("ACTUALIZA_OUTLOOK"), QStringLiteral("Siempre"), QString(), false, QStringLiteral("DATOS"), true);
    Importar();
    EXPECT_EQ(Filas().size(), 0);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    // Failures are not recorded for any message in the account, since none was tried.
    EXPECT_TRUE(estado::FallosDeLaCuenta(QStringLiteral("ventas@demo.test")).isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("ACTUALIZA_OUTLOOK vale \"Siempre\""))) << Log().toStdString();
}

// A rescan that finds nothing new leaves a trace of a few lines, however
// many known messages the period holds.
TEST_F(Importacion, UnaPasadaSinNadaNuevoDejaPocasLineasDeTraza) {
    // Twenty messages, each a second older than the last, all inside the default period.
    for (int i = 0; i < 20; ++i)
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("m%1").arg(i), QStringLiteral("a@x.test"),
                                              QStringLiteral("hola")),
                        ahora.addSecs(-100 - i));
    // The test expects the trace to be named after the fixed moment's time of day, under the trace
    // folder.
    const QString traza = common::CarpetaTrazas() + ahora.toString(QStringLiteral("HHmmss")) + QStringLiteral(".txt");
    Importar();
    ASSERT_EQ(Filas().size(), 20);
    // The first run stores all twenty, so its trace runs to more lines than there are messages.
    EXPECT_GT(pruebas::LeerArchivo(traza).count('\n'), 20);
    Importar();
    // The second run finds only known messages: the file then holds exactly these bytes, so the
    // trace was rewritten rather than appended to, and its size does not grow with the message
    // count.
    EXPECT_EQ(pruebas::LeerArchivo(traza), QByteArray("INICIO\r\r\n1\r\r\n"));
}

// A reply found through In-Reply-To or References to a stored message takes over that message's
// IDCOMPROBANTE and CUENTA.
TEST_F(Importacion, EnlaceDeConversacion) {
    const QByteArray original = "From: a@x.test\r\nSubject: Presupuesto\r\nMessage-ID: <raiz@x.test>\r\n\r\nhola\r\n";
    bandeja.Agregar(original, ahora.addSecs(-100));
    Importar();
    // Links the root message to a document and an account after it is stored, so the later replies
    // have something to inherit.
    common::Datos().EjecutarSQL(QStringLiteral("UPDATE V_MA_EMAILMOV SET IDCOMPROBANTE = 'FAC-0001', CUENTA = 'C0001'"));
    bandeja.Agregar("From: b@x.test\r\nSubject: Re: Presupuesto\r\nMessage-ID: <r2@x.test>\r\n"
                    "In-Reply-To: <raiz@x.test>\r\nReferences: <raiz@x.test>\r\n\r\nok\r\n", ahora.addSecs(-50));
    bandeja.Agregar("From: c@x.test\r\nSubject: Otro tema\r\nMessage-ID: <otro@x.test>\r\n\r\nx\r\n", ahora.addSecs(-40));
    // Asked with the one before it: the same conversation, the same link.
    bandeja.Agregar("From: d@x.test\r\nSubject: Re: Re: Presupuesto\r\nMessage-ID: <r3@x.test>\r\n"
                    "References: <raiz@x.test> <r2@x.test>\r\n\r\nvale\r\n", ahora.addSecs(-30));
    Importar();
    const auto filas = Filas();
    ASSERT_EQ(filas.size(), 4);
    // Row 1 is the direct reply, and it inherits the link.
    EXPECT_EQ(filas[1][QStringLiteral("IDCOMPROBANTE")], QStringLiteral("FAC-0001"));
    EXPECT_EQ(filas[1][QStringLiteral("CUENTA")], QStringLiteral("C0001"));
    // Row 2, on another subject with no reference, gets no link.
    EXPECT_EQ(filas[2][QStringLiteral("IDCOMPROBANTE")], QString());
    // Row 3 reaches the root only through References, beside r2, which is stored in the same run.
    EXPECT_EQ(filas[3][QStringLiteral("IDCOMPROBANTE")], QStringLiteral("FAC-0001"));
}

TEST_F(Importacion, NombresHostilesQuedanDentroDeLaCarpeta) {
    // A stored sample whose attachment names try to reach outside their folder.
    const QByteArray m = pruebas::Correo(QStringLiteral("nombres-de-adjunto-hostiles-salen-de-su-carpeta.eml"));
    bandeja.Agregar(m, ahora.addSecs(-30));
    Importar();
    ASSERT_EQ(Filas().size(), 1);
    const QString uidl = Filas()[0][QStringLiteral("UIDL")];
    const QStringList archivos = pruebas::ArchivosBajo(dir.path());
    for (const QString& a : archivos) {
        // Skips the fixture's own folders; any other file must lie in the message's UIDL folder
        // with a name of at most 255 bytes.
        if (a.startsWith(QStringLiteral("datos/")) || a.startsWith(QStringLiteral("correo/")) || a.startsWith(QStringLiteral("temp/"))) continue;
        EXPECT_TRUE(a.startsWith(QStringLiteral("adjuntos/") + uidl + QLatin1Char('/'))) << a.toStdString();
        EXPECT_LE(QFileInfo(a).fileName().toUtf8().size(), 255);
    }
    // At least five attachments are still saved under some name, so hostile names are not simply
    // all dropped.
    EXPECT_GE(pruebas::ArchivosBajo(vista.adjuntos).size(), 5);
}

TEST_F(Importacion, ElementoQueNoEsCorreoNuncaSeInserta) {
    // A file that is not a mail beside a good one; two runs show it is skipped each time, never
    // stored, and raises no prompt.
    bandeja.Agregar(pruebas::Correo(QStringLiteral("no-es-correo-bytes-sin-cabeceras.eml")), ahora.addSecs(-30));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("bueno"), QStringLiteral("a@x.test"), QStringLiteral("x")), ahora.addSecs(-20));
    Importar();
    Importar();
    ASSERT_EQ(Filas().size(), 1);
    EXPECT_EQ(Filas()[0][QStringLiteral("ASUNTO")], QStringLiteral("bueno"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Importacion, CancelarAntesDeEmpezar) {
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("x"), QStringLiteral("a@x.test"), QStringLiteral("x")), ahora.addSecs(-20));
    // Setting cancelar to -1 before the run stops the import before any message.
    vista.cancelar = -1;
    Importar();
    EXPECT_EQ(vista.estado, QStringLiteral("Cancelado"));
    // The import resets cancelar to 0, so the next run, untouched, stores the message.
    EXPECT_EQ(vista.cancelar, 0);
    EXPECT_EQ(Filas().size(), 0);
    Importar();
    EXPECT_EQ(Filas().size(), 1);
}

TEST_F(Importacion, CuentaVaciaOInexistente) {
    // An empty account name warns the operator.
    Importar(QString());
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_EQ(prompts->Preguntas()[0].texto, QStringLiteral("Debe configurar al menos 1 cuenta"));
    EXPECT_EQ(prompts->Preguntas()[0].titulo, QStringLiteral("Aviso al Operador"));
    prompts->Limpiar();
    // An account with no inbox raises an error instead; its style's low three bits are checked.
    Importar(QStringLiteral("nadie@x.test"));
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_EQ(prompts->Preguntas()[0].estilo & 7, 2);  // MostrarError
}

TEST_F(Importacion, TextoEnriquecidoSeGuardaSinCuerpo) {
    bandeja.Agregar(pruebas::Correo(QStringLiteral("texto-enriquecido-con-comando-se-guarda-sin-cuerpo.eml")),
                    ahora.addSecs(-30));
    Importar();
    const auto filas = Filas();
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas[0][QStringLiteral("STATUS")], QStringLiteral("RTF"));
    EXPECT_EQ(filas[0][QStringLiteral("MENSAJE")], QString());
}

TEST_F(Importacion, SinCarpetaDeAdjuntosUtilizableNoSeImportaNada) {
    // A message with an inline image part, so saving it needs a usable attachments folder.
    bandeja.Agregar("From: a@x.test\r\nSubject: con adjunto\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\n"
                    "<img src=\"cid:i\">\r\n--B\r\nContent-Type: image/png\r\nContent-ID: <i>\r\n"
                    "Content-Disposition: inline; filename=\"i.png\"\r\n\r\nx\r\n--B--\r\n",
                    ahora.addSecs(-60));
    // The import runs from a working directory that must stay untouched.
    QTemporaryDir trabajo;
    struct Volver {
        QString anterior = QDir::currentPath();
        ~Volver() { QDir::setCurrent(anterior); }
    } volver;
    // Makes the empty temporary folder the working directory, so any relative path that got used
    // would leave a trace there.
    QDir::setCurrent(trabajo.path());
    pruebas::EscribirArchivo(dir.filePath(QStringLiteral("un-archivo")), "x");
    // Each candidate is unusable: empty, relative, a drive-style path, a missing folder and a
    // plain file. Each must stop the import with one prompt of style 64 before anything is stored.
    for (const QString& carpeta : {QString(), QStringLiteral("ADJUNTOS"), QStringLiteral("D:\\ADJUNTOS"),
                                   dir.filePath(QStringLiteral("no-existe")), dir.filePath(QStringLiteral("un-archivo"))}) {
        prompts->Limpiar();
        vista.adjuntos = carpeta;
        Importar();
        ASSERT_EQ(prompts->Preguntas().size(), 1) << carpeta.toStdString();
        EXPECT_TRUE(prompts->Preguntas()[0].texto.startsWith(QStringLiteral("La ruta configurada como carpeta de adjuntos")));
        EXPECT_EQ(prompts->Preguntas()[0].estilo, 64);
    }
    // The relative and drive-style names were not created under the working directory.
    EXPECT_TRUE(QDir(trabajo.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The missing folder was not created either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no-existe"))));
    EXPECT_TRUE(Filas().isEmpty());
}

TEST_F(Importacion, OtroImportadorLoGuardoPrimeroSinAvisoNiFilaDoble) {
    // Both messages get the same date.
    for (const char* asunto : {"uno", "dos"})
        bandeja.Agregar(pruebas::MensajeTexto(QString::fromLatin1(asunto), QStringLiteral("a@x.test"), QStringLiteral("x")),
                        ahora.addSecs(-60));
    Importar();  // the other importer, on the same database
    ASSERT_EQ(Filas().size(), 2);
    // This one tested each message before the other stored it: its duplicate
    // test finds nothing, its insert meets the unique key on UIDL.
    auto simulada = std::make_unique<pruebas::ConexionPrueba>(
        platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
    // Answers the start-of-run UIDL list and the duplicate check with empty results; returning
    // nullptr leaves every other statement, the inserts among them, to the wrapped connection.
    simulada->sustituto = [&](const QString& sql) -> std::unique_ptr<platform::db::Cursor> {
        // Nor did it find them among the account's entries when it started.
        if (sql.startsWith(QStringLiteral("SELECT UIDL FROM V_MA_EMAILMOV")))
            return std::make_unique<pruebas::CursorFijo>(QStringList{QStringLiteral("UIDL")},
                                                         QList<QList<platform::db::Valor>>{});
        if (!sql.startsWith(QStringLiteral("SELECT 1 AS GUARDADO"))) return nullptr;
        return std::make_unique<pruebas::CursorFijo>(
            QStringList{QStringLiteral("GUARDADO"), QStringLiteral("CLAVE"), QStringLiteral("IDCOMPROBANTE"),
                        QStringLiteral("CUENTA")},
            QList<QList<platform::db::Valor>>{});
    };
    // Kept before the move, so the sent statements can be read once Datos owns the connection.
    auto* s = simulada.get();
    common::Datos().EstablecerConexion(std::move(simulada));
    Importar();
    // Both inserts were tried, yet there is no prompt and still only two rows: a refused insert
    // counts as already stored.
    EXPECT_EQ(s->enviadas.filter(QStringLiteral("INSERT INTO V_MA_EMAILMOV")).size(), 2);
    EXPECT_TRUE(prompts->Preguntas().isEmpty()) << prompts->Preguntas().value(0).texto.toStdString();
    EXPECT_EQ(Filas().size(), 2);
}

namespace {
// Two attachments, so that a failure on the second leaves the first to undo.
QByteArray ConDosAdjuntos(const QString& asunto) {
    // The subject is spliced in as UTF-8 bytes; the body part comes first, then a.txt and b.txt.
    return "From: a@x.test\r\nSubject: " + asunto.toUtf8() +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\ntexto\r\n"
           "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\nuno\r\n"
           "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"b.txt\"\r\n\r\ndos\r\n"
           "--B--\r\n";
}

// Collects the subjects of the rows in order, so whole lists can be compared in one check.
QStringList Asuntos(const QList<QMap<QString, QString>>& filas) {
    QStringList r;
    for (const auto& f : filas) r << f.value(QStringLiteral("ASUNTO"));
    return r;
}
}  // namespace

// An attachment that cannot be saved: the message is not stored, nothing of
// it is left, the ones after it are; on the third failure it is set aside
// until its account is released.
TEST_F(Importacion, UnMensajeQueNoSeGuardaNoDetieneLaBandeja) {
    // Unattended, so failures are logged rather than asked about.
    const SinOperador sinOperador;
    // Counters are reset so the totals below count only this test's runs.
    Resultado() = {};
    bandeja.Agregar(ConDosAdjuntos(QStringLiteral("malo")), ahora.addSecs(-120));
    bandeja.Agregar(ConDosAdjuntos(QStringLiteral("ocupado")), ahora.addSecs(-90));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("bueno"), QStringLiteral("a@x.test"), QStringLiteral("x")),
                    ahora.addSecs(-60));
    QMap<QString, QString> ids;
    // Maps each subject to its entry identifier, the name the import gives each message's
    // attachments folder.
    for (const platform::mail::Elemento& e : bandeja.Items()) ids.insert(e.Subject(), e.EntryID());
    // "malo": its folder cannot be made, a file has its name. "ocupado": its
    // folder is there, but a folder stands where its second file goes.
    const QString carpetaMalo = vista.adjuntos + QLatin1Char('/') + ids[QStringLiteral("malo")];
    const QString carpetaOcupado = vista.adjuntos + QLatin1Char('/') + ids[QStringLiteral("ocupado")];
    // A plain file at the path where malo's folder would go.
    pruebas::EscribirArchivo(carpetaMalo, "no es una carpeta");
    // Makes the folder and a b.txt folder inside it, so saving fails on the second attachment
    // after a.txt was written.
    QDir().mkpath(carpetaOcupado + QStringLiteral("/b.txt"));

    // Four runs: three failed attempts for each bad message, and the fourth finds both set aside.
    for (int i = 0; i < 4; ++i) Importar();
    EXPECT_EQ(Asuntos(Filas()), QStringList{QStringLiteral("bueno")});
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    // Both obstacles are left as they were, and the a.txt written before the failure is gone
    // again.
    EXPECT_EQ(pruebas::LeerArchivo(carpetaMalo), QByteArray("no es una carpeta"));
    EXPECT_EQ(QDir(carpetaOcupado).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("b.txt")});
    // Three attempts each, then the fourth import meets them set aside.
    EXPECT_EQ(Resultado().pasados, 6);
    EXPECT_EQ(Resultado().apartados, 2);
    EXPECT_EQ(Resultado().abandonadas, 0);
    const QString log = QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG"))));
    for (const QString& asunto : {QStringLiteral("malo"), QStringLiteral("ocupado")}) {
        const QString id = ids[asunto];
        // Each bad message is logged as skipped once for each failed attempt, three times in all.
        EXPECT_EQ(log.count(QStringLiteral("Cuenta ventas@demo.test: mensaje %1 no importado, se sigue con el siguiente; error 75").arg(id)), 3)
            << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("mensaje %1 apartado tras 3 intentos fallidos").arg(id)), 1) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("(intento 3 de 3)")));

    // Released, with the obstacles gone: stored with both files.
    EXPECT_EQ(estado::LiberarApartados(QStringLiteral("otra@demo.test")), 0);
    EXPECT_EQ(estado::LiberarApartados(QStringLiteral("ventas@demo.test")), 2);
    QFile::remove(carpetaMalo);
    QDir(carpetaOcupado).removeRecursively();
    Importar();
    EXPECT_EQ(Asuntos(Filas()), (QStringList{QStringLiteral("bueno"), QStringLiteral("malo"), QStringLiteral("ocupado")}));
    // The second file is now saved with its content.
    EXPECT_EQ(pruebas::LeerArchivo(carpetaOcupado + QStringLiteral("/b.txt")).trimmed(), QByteArray("dos"));
    // malo's failure count is cleared once it is stored.
    EXPECT_EQ(estado::FallosDeLaCuenta(QStringLiteral("ventas@demo.test")).value(ids[QStringLiteral("malo")]), 0);
}

// A failure that would leave the import: in the window the dialog stands and
// Ignore passes over the message; unattended it is passed over without one.
TEST_F(Importacion, FalloQueDejariaLaImportacionPasaPorAltoElMensaje) {
    // One round with the window's dialog and one unattended, each on its own account so failure
    // state does not carry over.
    for (const bool desatendido : {false, true}) {
        SCOPED_TRACE(desatendido);
        // A fresh real connection replaces the test connection left by the previous round before
        // the table is emptied.
        common::Datos().EstablecerConexion(platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
        common::Datos().EjecutarSQL(QStringLiteral("DELETE FROM V_MA_EMAILMOV"), 0);
        prompts->Limpiar();
        Resultado() = {};
        pruebas::BuzonPrueba buzon{dir.filePath(QStringLiteral("correo")), QStringLiteral("caso%1@demo.test").arg(desatendido)};
        buzon.Agregar(pruebas::MensajeTexto(QStringLiteral("primero"), QStringLiteral("a@x.test"), QStringLiteral("x")),
                      ahora.addSecs(-120));
        buzon.Agregar(pruebas::MensajeTexto(QStringLiteral("segundo"), QStringLiteral("a@x.test"), QStringLiteral("x")),
                      ahora.addSecs(-60));
        auto simulada = std::make_unique<pruebas::ConexionPrueba>(
            platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
        bool fallado = false;
        // Throws only once, on the first statement naming IDCONVERSACION, and passes every later
        // one through, so only the first message fails.
        simulada->sustituto = [&](const QString& sql) -> std::unique_ptr<platform::db::Cursor> {
            if (fallado || !sql.contains(QStringLiteral("IDCONVERSACION"))) return nullptr;
            fallado = true;
            throw platform::runtime::ErrorSistema{3021, QStringLiteral("fallo de prueba"), QStringLiteral("prueba")};
        };
        common::Datos().EstablecerConexion(std::move(simulada));
        std::optional<SinOperador> sinOperador;
        if (desatendido) sinOperador.emplace();
        // Ignore answers the dialog shown in the window round; in the unattended round no dialog
        // is shown at all.
        prompts->Encolar(platform::ui::Respuesta::Ignore);
        vista.cuentas = buzon.Cuenta();
        Importar(buzon.Cuenta());
        EXPECT_EQ(prompts->Preguntas().size(), desatendido ? 0 : 1);
        EXPECT_EQ(Asuntos(Filas()), QStringList{QStringLiteral("segundo")});
        // The failed message counts as passed over, and the import is not counted as abandoned.
        EXPECT_EQ(Resultado().pasados, 1);
        EXPECT_EQ(Resultado().abandonadas, 0);
    }
}

// A link in the inbox is never read; each import names it once in the log.
TEST_F(Importacion, EnlacesDelBuzonSeAnotanUnaVezPorImportacion) {
    // Agregar returns the file's path, so the link goes in the same folder.
    const QString real = bandeja.Agregar(
        pruebas::MensajeTexto(QStringLiteral("real"), QStringLiteral("a@x.test"), QStringLiteral("x")), ahora.addSecs(-60));
    // Has a message file's name, so only being a symbolic link sets it apart.
    const QString enlace = QFileInfo(real).path() + QStringLiteral("/1700000300.M3P1.host:2,S");
    // Points outside the inbox; the import must never read it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), enlace));
    Importar();
    Importar();
    EXPECT_EQ(Asuntos(Filas()), QStringList{QStringLiteral("real")});
    const QString log = QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG"))));
    // Two runs, two log lines: one per import, not one per pass or per message.
    EXPECT_EQ(log.count(QStringLiteral("Cuenta ventas@demo.test: 1 entradas del buzón no son archivos normales y no se leen: ") +
                        enlace),
              2)
        << log.toStdString();
}

namespace {
// Every file opened under a folder while the watcher lives (inotify).
class Aperturas {
public:
    // Non-blocking, so Nombres returns what is already queued instead of waiting; the watch
    // reports IN_OPEN for files in this one folder.
    explicit Aperturas(const QString& carpeta) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, QFile::encodeName(carpeta).constData(), IN_OPEN);
    }
    ~Aperturas() { ::close(fd_); }
    // Each call drains the queue, so a second call sees only opens made after the first.
    QStringList Nombres() const {
        QStringList nombres;
        // Aligned for inotify_event; 64 KiB holds many events in one read.
        alignas(inotify_event) char b[1 << 16];
        ssize_t n;
        // Reads until the queue is empty; each event is followed by len bytes of name, so the next
        // event starts after both.
        while ((n = ::read(fd_, b, sizeof b)) > 0)
            for (char* p = b; p < b + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
                const auto* e = reinterpret_cast<inotify_event*>(p);
                // Events on the folder itself carry no name and are left out.
                if (e->len > 0) nombres << QFile::decodeName(e->name);
            }
        return nombres;
    }

private:
    int fd_;
};
}  // namespace

// A message already stored is one lookup in the account's set: out of sight
// its file is not even opened; in sight only its header block is, for the label.
// A row of another account with the same identifier still counts as stored,
// though the file is read before the table is asked.
TEST_F(Importacion, MensajeConocidoSinVentanaNoSeAbre) {
    for (const char* asunto : {"uno", "dos", "tres"})
        bandeja.Agregar(pruebas::MensajeTexto(QString::fromLatin1(asunto), QStringLiteral("a@x.test"), QStringLiteral("x")),
                        ahora.addSecs(-60));
    Importar();
    ASSERT_EQ(Filas().size(), 3);
    // Moves 'dos' to another account, so this account's known set misses it and only the table
    // check finds it.
    common::Datos().EjecutarSQL(QStringLiteral("UPDATE V_MA_EMAILMOV SET CuentaEmail = 'otra@demo.test' WHERE ASUNTO = 'dos'"));
    // The folder holding the message files: Item(1)'s path without its file name.
    const QString cur = bandeja.Items().Item(1).Ruta().section(QLatin1Char('/'), 0, -2);
    for (const bool aLaVista : {false, true}) {
        SCOPED_TRACE(aLaVista);
        vista.aLaVista = aLaVista;
        vista.estados.clear();
        // A new watcher each round, so opens are counted for one import only.
        const Aperturas aperturas(cur);
        Importar();
        EXPECT_EQ(Filas().size(), 3);
        // Only the one stored under another account is read, ahead, before the table says it is known.
        EXPECT_EQ(aperturas.Nombres().size(), aLaVista ? 3 : 1) << aperturas.Nombres().join(u' ').toStdString();
        // The label for 'dos' is shown only when in sight.
        EXPECT_EQ(vista.estados.contains(QStringLiteral("dos")), aLaVista);
        EXPECT_EQ(vista.valor, vista.maximo);
    }
}

// The same messages under other file names (a synchroniser that started
// afresh): each is opened once, for its header block alone, and the next
// import knows every file without opening it.
TEST_F(Importacion, CopiaConOtrosNombresSeAbreUnaVezYSoloPorSuBloque) {
    // Out of sight, so no known file is opened for a label.
    vista.aLaVista = false;
    QList<QByteArray> mensajes;
    for (const char* asunto : {"uno", "dos", "tres"})
        mensajes << pruebas::MensajeTexto(QString::fromLatin1(asunto), QStringLiteral("a@x.test"), QStringLiteral("x"));
    for (const QByteArray& m : mensajes) bandeja.Agregar(m, ahora.addSecs(-60));
    Importar();
    ASSERT_EQ(Filas().size(), 3);
    const QString cur = bandeja.Items().Item(1).Ruta().section(QLatin1Char('/'), 0, -2);
    // Empties the folder and adds the same messages under new names, as a fresh synchronisation
    // would.
    for (const QString& f : QDir(cur).entryList(QDir::Files)) QFile::remove(cur + u'/' + f);
    for (const QByteArray& m : mensajes)
        bandeja.Agregar(pruebas::CopiaSincronizada(m, "abc"), ahora.addSecs(-60), QStringLiteral("otro%1").arg(qHash(m)));
    // The first run opens each of the three new names once; the second opens none.
    for (const int abiertos : {3, 0}) {
        const Aperturas aperturas(cur);
        Importar();
        EXPECT_EQ(Filas().size(), 3);
        EXPECT_EQ(aperturas.Nombres().size(), abiertos) << aperturas.Nombres().join(u' ').toStdString();
    }
}

// Cancelling while the messages read ahead fill what may be held: the import
// stops as before, nothing of the later messages is kept, and the next import
// stores them all.
TEST_F(Importacion, CancelarConLaLecturaAnticipadaLlena) {
    // Shrinks the read-ahead limits for this test; Restaurar puts back the previous ones when the
    // test ends.
    auto& limites = platform::mail::LimitesLecturaAnticipada();
    const platform::mail::LimitesLectura antes = limites;
    struct Restaurar {
        platform::mail::LimitesLectura& l;
        platform::mail::LimitesLectura v;
        ~Restaurar() { l = v; }
    } restaurar{limites, antes};
    limites = {4096, 3};
    constexpr int Mensajes = 30;
    for (int i = 0; i < Mensajes; ++i)
        bandeja.Agregar(ConDosAdjuntos(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'))), ahora.addSecs(-600 + i));
    // Cancels while m01 is shown, so m00 is stored and nothing from m01 on.
    vista.alMostrar = [&](const QString& t) {
        if (t == QStringLiteral("m01")) vista.cancelar = -1;
    };
    Importar();
    EXPECT_EQ(Asuntos(Filas()), QStringList{QStringLiteral("m00")});
    EXPECT_EQ(vista.estado, QStringLiteral("Cancelado"));
    EXPECT_EQ(vista.cancelar, 0);
    EXPECT_EQ(vista.valor, vista.maximo);
    // Only m00's two attachments remain; nothing written for messages read ahead was kept.
    EXPECT_EQ(pruebas::ArchivosBajo(vista.adjuntos).size(), 2);
    EXPECT_TRUE(prompts->Preguntas().isEmpty());

    vista.alMostrar = nullptr;
    Importar();
    EXPECT_EQ(Filas().size(), Mensajes);
    // 60 files: two for each of the 30 messages.
    EXPECT_EQ(pruebas::ArchivosBajo(vista.adjuntos).size(), 2 * Mensajes);
}

namespace {

enum class Motor { Integrada, MariaDb };

// The import on the embedded database and on a MariaDB server.
class ImportacionTextos : public Importacion, public ::testing::WithParamInterface<Motor> {
protected:
    // In the MariaDB round each instance gets a new database, textos1, textos2 and on, from the
    // static counter, so no rows carry over between instances.
    void SetUp() override {
        Importacion::SetUp();
        if (GetParam() == Motor::Integrada) return;
        auto& servidor = pruebas::ServidorMariaDb::Instancia();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        static int n = 0;
        const QString base = QStringLiteral("textos%1").arg(++n);
        ASSERT_EQ(servidor.CrearBase(base), QString());
        auto& datos = common::Datos();
        datos.SetServidor(pruebas::ServidorMariaDb::Fuente());
        datos.SetBaseDeDatos(base);
        datos.SetUsuario(pruebas::ServidorMariaDb::Usuario());
        datos.SetPassword(pruebas::ServidorMariaDb::Password());
        datos.Conectar(false, 3, QString(), true, true);
        ASSERT_TRUE(datos.Conectado());
        // The server's clock decides the period there.
        ahora = QDateTime::currentDateTime();
    }
};

}  // namespace

// Whatever a mail holds is stored as it came, or cut as the import cuts it
// (250 characters for the subject, the name, To and CC), never inside a
// character, and never read as SQL.
TEST_P(ImportacionTextos, CadaTextoSeGuardaComoLlegoOCortadoSinPartirUnCaracter) {
    const QString emoji = QStringLiteral("😀");  // two UTF-16 units
    struct Caso {
        QString asunto, nombre, cuerpo;
        QString asuntoGuardado, nombreGuardado, mensajeGuardado;
    };
    const Caso casos[] = {
        // The 250th unit is the first half of the emoji: the cut leaves it out whole.
        {QString(249, QLatin1Char('a')) + emoji, QStringLiteral("Uno"), QStringLiteral("uno"),
         QString(249, QLatin1Char('a')), QStringLiteral("Uno"), QStringLiteral("uno")},
        {QString(248, QLatin1Char('b')) + emoji, QStringLiteral("Dos"), QStringLiteral("dos ") + emoji,
         QString(248, QLatin1Char('b')) + emoji, QStringLiteral("Dos"), QStringLiteral("dos ") + emoji},
        {QStringLiteral("Consulta"), QStringLiteral("Дмитрий Иванов"), QStringLiteral("Здравствуйте"),
         QStringLiteral("Consulta"), QStringLiteral("Дмитрий Иванов"), QStringLiteral("Здравствуйте")},
        {QStringLiteral("報價 𠀋"), QStringLiteral("王小明"), QStringLiteral("你好，請寄價格表。𠀋 ありがとう"),
         QStringLiteral("報價 𠀋"), QStringLiteral("王小明"), QStringLiteral("你好，請寄價格表。𠀋 ありがとう")},
        {QStringLiteral("C:\\pedidos\\"), QStringLiteral("Ruta"), QStringLiteral("en C:\\temp\\"),
         QStringLiteral("C:\\pedidos\\"), QStringLiteral("Ruta"), QStringLiteral("en C:\\temp\\")},
        {QStringLiteral("Pedido d'Ana','x');--"), QStringLiteral("Ana O'Brien"), QStringLiteral("it's ' OR '1'='1"),
         QStringLiteral("Pedido dAna,x);--"), QStringLiteral("Ana OBrien"), QStringLiteral("it\"s \" OR \"1\"=\"1")},
    };
    int i = 0;
    for (const Caso& c : casos) {
        // Each sender is r1 to r6, so rows can be matched to cases by DE whatever order they come
        // back in.
        const QString de = QStringLiteral("\"%1\" <r%2@x.test>").arg(c.nombre).arg(++i);
        bandeja.Agregar(pruebas::MensajeTexto(c.asunto, de, c.cuerpo), ahora.addSecs(-60 * i));
    }
    Importar();
    EXPECT_TRUE(prompts->Preguntas().isEmpty()) << prompts->Preguntas().value(0).texto.toStdString();
    QMap<QString, QMap<QString, QString>> porRemitente;
    for (const auto& f : Filas()) porRemitente.insert(f.value(QStringLiteral("DE")), f);
    ASSERT_EQ(porRemitente.size(), static_cast<qsizetype>(std::size(casos)));
    i = 0;
    for (const Caso& c : casos) {
        const auto fila = porRemitente.value(QStringLiteral("r%1@x.test").arg(++i));
        SCOPED_TRACE(c.asuntoGuardado.left(20).toStdString());
        EXPECT_EQ(fila.value(QStringLiteral("ASUNTO")), c.asuntoGuardado);
        EXPECT_EQ(fila.value(QStringLiteral("NOMBREDE")), c.nombreGuardado);
        // The parser ends the body with a line break.
        EXPECT_EQ(fila.value(QStringLiteral("MENSAJE")).trimmed(), c.mensajeGuardado);
        EXPECT_EQ(fila.value(QStringLiteral("USUARIO")), QStringLiteral("ANA"));
        EXPECT_EQ(fila.value(QStringLiteral("TIPO")), QStringLiteral("R"));
    }
}

// Names the instances Integrada and MariaDb instead of by parameter index.
INSTANTIATE_TEST_SUITE_P(Motores, ImportacionTextos, ::testing::Values(Motor::Integrada, Motor::MariaDb),
                         [](const auto& info) {
                             return info.param == Motor::Integrada ? std::string("Integrada")
                                                                   : std::string("MariaDb");
                         });

// What SQL Server would receive: one statement for every message, its texts
// bound (nvarchar there), so no code page and no quote can touch them.
TEST_F(Importacion, SqlServerRecibeLosTextosComoParametros) {
    // Mixed scripts, an emoji, an apostrophe and backslashes in one subject.
    const QString asunto = QStringLiteral("Дмитрий's 😀 C:\\dir\\");
    bandeja.Agregar(pruebas::MensajeTexto(asunto, QStringLiteral("\"王 O'Brien\" <d@x.test>"),
                                          QStringLiteral("価格 it's \\")),
                    ahora.addSecs(-120));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("otro"), QStringLiteral("e@x.test"), QStringLiteral("x")),
                    ahora.addSecs(-60));
    auto grabadora = std::make_unique<pruebas::ConexionPrueba>(
        platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
    // Kept before the move, so the recorded statements and values can be read after the import.
    auto* servidor = grabadora.get();
    common::Datos().EstablecerConexion(std::move(grabadora));
    Importar();

    QList<qsizetype> inserciones;
    // Positions of the insert statements among everything sent.
    for (qsizetype k = 0; k < servidor->enviadas.size(); ++k)
        if (servidor->enviadas[k].contains(QStringLiteral("INSERT INTO V_MA_EMAILMOV"))) inserciones << k;
    ASSERT_EQ(inserciones.size(), 2);
    const QString sentencia = servidor->enviadas[inserciones[0]];
    EXPECT_EQ(sentencia, servidor->enviadas[inserciones[1]]);  // prepared once, run for each
    // Eliminado, Leido, Tipo and TC are written as literals; the other 14 columns are
    // placeholders.
    EXPECT_EQ(sentencia,
              QStringLiteral(" INSERT INTO V_MA_EMAILMOV (STATUS,DE,PARA,ASUNTO,MENSAJE,FECHAHORA,USUARIO,"
                             " NombreDe,CC,UIDL,IdConversacion,CuentaEmail,Eliminado,Leido,Tipo,TC,IDCOMPROBANTE,"
                             "CUENTA) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0,0,'R','OT',?,?)"));
    QList<platform::db::Valor> valores = servidor->valores[inserciones[0]];
    if (valores.value(1) != QStringLiteral("d@x.test")) valores = servidor->valores[inserciones[1]];
    ASSERT_EQ(valores.size(), 14);
    // Every bound value is a string, the date included.
    for (const auto& v : valores) EXPECT_EQ(v.typeId(), QMetaType::QString);
    const QString asuntoGuardado = QStringLiteral("Дмитрийs 😀 C:\\dir\\");
    EXPECT_EQ(valores[0].toString(), QStringLiteral("TXT"));
    EXPECT_EQ(valores[1].toString(), QStringLiteral("d@x.test"));
    EXPECT_EQ(valores[2].toString(), QStringLiteral("ventas@demo.test"));
    EXPECT_EQ(valores[3].toString(), asuntoGuardado);
    EXPECT_EQ(valores[4].toString().trimmed(), QStringLiteral("価格 it\"s \\"));
    // FECHAHORA is bound as text in this format, with no time zone.
    EXPECT_EQ(valores[5].toString(), ahora.addSecs(-120).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    EXPECT_EQ(valores[6].toString(), QStringLiteral("ANA"));
    EXPECT_EQ(valores[7].toString(), QStringLiteral("王 OBrien"));
    EXPECT_EQ(valores[11].toString(), QStringLiteral("ventas@demo.test"));
    QStringList asuntos;
    for (const auto& f : Filas()) asuntos << f.value(QStringLiteral("ASUNTO"));
    // The subject reaches the real table as bound, through the same connection.
    EXPECT_TRUE(asuntos.contains(asuntoGuardado)) << asuntos.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(asuntos.size(), 2);
}
