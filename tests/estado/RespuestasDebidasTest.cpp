// Replies noted apart while estado.db cannot be written: whatever a stopped
// program, a full disk or the mail's own text left in the file, the run that
// takes it marks each message still owed once, and nothing else.
#include "EstadoPrueba.h"
#include "estado/PorResponder.h"
#include "estado/RespuestasDebidas.h"
#include "platform/runtime/ErrorSistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace estado;
using pruebas::EstadoPrueba;

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");

// Only the entry varies between messages; the sender and command are fixed, so each case checks
// what is marked, not what is carried.
PorResponder Mensaje(const char* entrada) {
    return {QString::fromLatin1(entrada), QStringLiteral("luis@cliente.test"),
            QStringLiteral("#TELEFONO:almacen#")};
}

// Fails the test when the note cannot be written.
void Anotar(const char* entrada) { ASSERT_TRUE(AnotarRespuestaDebida(Cuenta, Mensaje(entrada))); }

// What is left of the file and of the ones taken from it.
QStringList Restos() {
    // Lists every entry in the file's folder whose name starts with respuestas-debidas, hidden and
    // system ones included, so taken copies such as .tomado-1-0 left behind show up too.
    return QDir(QFileInfo(ArchivoRespuestasDebidas()).path())
        .entryList({QStringLiteral("respuestas-debidas*")},
                   QDir::AllEntries | QDir::System | QDir::Hidden);
}

}  // namespace

TEST_F(EstadoPrueba, CadaRespuestaDebidaSeMarcaUnaVez) {
    // A command holding a quote, a newline and a second record naming e5. The case expects only e1
    // marked, so the text must stay one escaped value and must not become a line of its own.
    const QString raro =
        QStringLiteral("#MAIL:x\"}\n{\"cuenta\":\"ventas@x.test\",\"entrada\":\"e5\"#");
    // Each case has a name for the trace, the steps that leave notes, and the sorted entries the
    // take must mark.
    const struct {
        const char* caso;
        std::function<void()> preparar;
        QStringList marcadas;
    } casos[] = {
        {"una", [] { Anotar("e1"); }, {QStringLiteral("e1")}},
        {"dos veces: dos ejecuciones, o escrita de nuevo tras tomarla",
         [] {
             Anotar("e1");
             Anotar("e1");
         },
         {QStringLiteral("e1")}},
        {"retirada: otro programa guardó la fila",
         [] {
             Anotar("e1");
             RetirarRespuestaDebida(Cuenta, QStringLiteral("e1"));
         },
         {}},
        {"dos programas la anotan y uno la retira",
         [] {
             Anotar("e1");
             Anotar("e1");
             RetirarRespuestaDebida(Cuenta, QStringLiteral("e1"));
         },
         {QStringLiteral("e1")}},
        {"ya respondida desde este puesto",
         [] {
             // e1 is already answered from this machine, so only e2 counts.
             AnotarRespondido({Cuenta, QStringLiteral("e1")}, 1);
             Anotar("e1");
             Anotar("e2");
         },
         {QStringLiteral("e2")}},
        {"ya marcada por un programa en marcha",
         [] {
             // e1 is already queued for reply, so the owed note adds nothing.
             ASSERT_TRUE(AnotarPorResponder(Cuenta, Mensaje("e1")));
             Anotar("e1");
         },
         {}},
        {"tomada por un programa que paró antes de quitarla",
         [] {
             Anotar("e1");
             // The .tomado-1-0 name is what a run that took the file and stopped would leave; the
             // take reads that copy as well as the new file, so both e1 and e2 are marked.
             ASSERT_TRUE(QFile::rename(ArchivoRespuestasDebidas(),
                                       ArchivoRespuestasDebidas() + QStringLiteral(".tomado-1-0")));
             Anotar("e2");
         },
         {QStringLiteral("e1"), QStringLiteral("e2")}},
        {"una línea cortada por el disco lleno",
         [] {
             Anotar("e1");
             QFile f(ArchivoRespuestasDebidas());
             ASSERT_TRUE(f.open(QIODevice::Append));
             // A record cut off with no end of line: it is skipped, so e9 is never marked, and e2,
             // written after it, is still read.
             f.write("{\"cuenta\":\"ventas@x.test\",\"entrada\":\"e9\",\"remi");
             f.close();
             Anotar("e2");
         },
         {QStringLiteral("e1"), QStringLiteral("e2")}},
        {"un correo que escribe el formato",
         [&] {
             ASSERT_TRUE(AnotarRespuestaDebida(
                 Cuenta, {QStringLiteral("e1"), QStringLiteral("a\"b@x.test"), raro}));
         },
         {QStringLiteral("e1")}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Each case starts from an empty data folder.
        QDir(dir.filePath(QStringLiteral("datos"))).removeRecursively();
        c.preparar();
        struct stat st {};
        // The file exists only when something was noted, and then only its owner may read or write
        // it.
        if (::stat(QFile::encodeName(ArchivoRespuestasDebidas()).constData(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        // The take returns how many it marked and leaves nothing behind, so a second take finds
        // nothing.
        EXPECT_EQ(TomarRespuestasDebidas(), c.marcadas.size());
        EXPECT_EQ(Restos(), QStringList());
        EXPECT_EQ(TomarRespuestasDebidas(), 0);
        // Held by nobody: the next import of the account takes them.
        QStringList tomadas;
        for (const PorResponder& p : TomarPorResponder(Cuenta)) {
            tomadas << p.entrada;
            // Only the e1 of the last case carries the odd command, and it must come back exactly
            // as written.
            EXPECT_EQ(p.comando,
                      p.entrada == QLatin1String("e1") && QByteArray(c.caso).startsWith("un correo")
                          ? raro
                          : QStringLiteral("#TELEFONO:almacen#"));
        }
        tomadas.sort();
        EXPECT_EQ(tomadas, c.marcadas);
    }
}

// Nothing is written through a link at the file's name; a taken file that
// is not the user's is neither read nor removed; and lines met while
// estado.db cannot be written wait for a run that can.
TEST_F(EstadoPrueba, LasRespuestasDebidasSoloEnArchivosPropios) {
    ASSERT_TRUE(SePuedeEscribir());
    const QString victima = dir.filePath(QStringLiteral("victima"));
    pruebas::EscribirArchivo(victima, "datos");
    // A link at the file's name pointing to victima: noting fails and victima keeps its bytes.
    ASSERT_TRUE(QFile::link(victima, ArchivoRespuestasDebidas()));
    EXPECT_FALSE(AnotarRespuestaDebida(Cuenta, Mensaje("e1")));
    EXPECT_EQ(pruebas::LeerArchivo(victima), QByteArray("datos"));
    QFile::remove(ArchivoRespuestasDebidas());

    Anotar("e1");
    const QByteArray estado = QFile::encodeName(ArchivoEstado());
    // With estado.db given another owner, the take throws ErrorSistema and leaves the file in
    // place for a later run; the owner is restored before going on.
    ASSERT_EQ(::chown(estado.constData(), ::geteuid() + 1, ::getegid()), 0);
    EXPECT_THROW(TomarRespuestasDebidas(), platform::runtime::ErrorSistema);
    EXPECT_EQ(Restos(), QStringList{QStringLiteral("respuestas-debidas")});
    ASSERT_EQ(::chown(estado.constData(), ::geteuid(), ::getegid()), 0);

    // Only root can give a file to user 65534; that taken copy is neither read nor removed, so
    // only the earlier e1 is marked and the copy stays.
    if (::geteuid() == 0) {
        const QString ajeno = ArchivoRespuestasDebidas() + QStringLiteral(".tomado-2-0");
        pruebas::EscribirArchivo(
            ajeno,
            "{\"cuenta\":\"ventas@x.test\",\"entrada\":\"e7\",\"remitente\":\"a@x.test\","
            "\"comando\":\"#MAIL:x#\"}\n");
        ASSERT_EQ(::chown(QFile::encodeName(ajeno).constData(), 65534, 65534), 0);
        EXPECT_EQ(TomarRespuestasDebidas(), 1);
        EXPECT_EQ(Restos(), QStringList{QFileInfo(ajeno).fileName()});
    } else {
        EXPECT_EQ(TomarRespuestasDebidas(), 1);
    }
    // Either way, exactly e1 ends up queued.
    ASSERT_EQ(TomarPorResponder(Cuenta).size(), 1);
}
