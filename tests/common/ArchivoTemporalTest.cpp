/*
 * These tests cover the numbered-action temporary file routine and the trace files. Action 1
 * creates a file, named after the time in the temp folder or taken from a given path, and gives
 * the extension a dot. Action 2 appends a line. Action 3 closes the file and hands it to the
 * desktop opener. Action 4 removes it. The other values tried (0, 5 and -1) only return the
 * current path. The open file is state shared across calls, so each test starts with action 1.
 * Escritorio replaces the file opener so paths are recorded instead of launched, and prompts
 * records any question put to the operator. Traces are written out when the program yields, asks
 * or closes the trace, and the trace folder is pruned by age and by total size.
 */
#include "common/ArchivoTemporal.h"
#include "common/ReportarError.h"
#include "platform/runtime/Entorno.h"
#include "platform/ui/MsgBox.h"
#include "components/InfoEquipo.h"
#include "BasePrueba.h"

#include <QFile>
#include <QUrl>

using namespace common;

namespace {

// The desktop, as the window hands files to it.
class Escritorio {
public:
    Escritorio() {
        // Records each path as a file URL and reports success, so no real application is started.
        components::EstablecerAbridorArchivos([this](const QString& ruta) {
            abiertas << QUrl::fromLocalFile(ruta);
            return true;
        });
    }
    // Removing the opener on destruction keeps later tests from calling a lambda that captured a
    // destroyed this.
    ~Escritorio() { components::EstablecerAbridorArchivos(nullptr); }
    QList<QUrl> abiertas;
};

class Temporal : public pruebas::BaseConectada {
protected:
    // Runs one action as a caller does; returns what the path argument holds afterwards.
    QString Accion(std::int16_t accion, const QString& linea, QString extension = QStringLiteral("txt"),
                   QString ruta = QString()) {
        // extension and ruta are passed by value into locals, so the routine's changes to them,
        // such as the path it fills in or the added dot, can be read back here.
        ArchivoTemporal(accion, linea, extension, ruta);
        ultimaExtension = extension;
        return ruta;
    }
    // What a reader of the file finds once the program has yielded.
    static QByteArray Escrito(const QString& ruta) {
        // Yielding lets the routine flush pending writes, as it does in the running program.
        platform::runtime::DoEvents();
        return pruebas::LeerArchivo(ruta);
    }
    QString Nombre(const char* extension) const {
        // The time-based name the fixture's clock produces in the program's temp subfolder.
        return EnTemporal(QStringLiteral("recepcion-email/210509") + QString::fromLatin1(extension));
    }
    QString ultimaExtension;
};

}  // namespace

TEST_F(Temporal, NombreConLaHoraYLaExtensionConPunto) {
    const struct {
        QString extension, dada, ruta, extensionDespues;
    } casos[] = {
        {QStringLiteral("txt"), QString(), Nombre(".txt"), QStringLiteral(".txt")},
        {QStringLiteral(".txt"), QString(), Nombre(".txt"), QStringLiteral(".txt")},
        {QStringLiteral("log"), dir.filePath(QStringLiteral("dada.dat")), dir.filePath(QStringLiteral("dada.dat")),
         QStringLiteral(".log")},
    };
    // The cases cover an extension with and without a dot, both giving the time name with ".txt",
    // and a given path that is kept while its extension still gains a dot. Action 4 after each
    // case removes the file, so the next creation of the same name is not blocked.
    for (const auto& c : casos) {
        EXPECT_EQ(Accion(1, QString(), c.extension, c.dada), c.ruta);
        EXPECT_EQ(ultimaExtension, c.extensionDespues);
        EXPECT_TRUE(QFile::exists(c.ruta));
        Accion(4, QString());
        EXPECT_FALSE(QFile::exists(c.ruta));
    }
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Temporal, FinesDeLinea) {
    const QString ruta = Accion(1, QStringLiteral("uno"));
    Accion(2, QStringLiteral("dos"));
    // In a txt file each line ends "\r\r\n": "uno" then "dos" gives "uno\r\r\ndos\r\r\n".
    EXPECT_EQ(Escrito(ruta), QByteArray("uno\r\r\ndos\r\r\n"));

    const QString hoja = Accion(1, QStringLiteral("  "), QStringLiteral("xls"));
    EXPECT_TRUE(Escrito(hoja).isEmpty());  // a blank first line is not written
    Accion(2, QStringLiteral("a\tb"));
    Accion(2, QStringLiteral("ñ"));
    // In the xls file lines end with plain "\r\n", tabs pass through, and ñ is written as UTF-8.
    EXPECT_EQ(Escrito(hoja), QByteArray("a\tb\r\n\xc3\xb1\r\n"));
}

TEST_F(Temporal, OtrasAccionesSoloDevuelvenLaRuta) {
    const QString ruta = Accion(1, QStringLiteral("uno"));
    // The path "otra" passed in is replaced by the open file's path, and the line is ignored.
    for (std::int16_t accion : {std::int16_t(0), std::int16_t(5), std::int16_t(-1)})
        EXPECT_EQ(Accion(accion, QStringLiteral("no se escribe"), QString(), QStringLiteral("otra")), ruta);
    EXPECT_EQ(pruebas::LeerArchivo(ruta), QByteArray("uno\r\r\n"));
}

TEST_F(Temporal, AbrirCierraYEntregaElArchivoAlEscritorio) {
    Escritorio escritorio;
    const QString ruta = Accion(1, QStringLiteral("uno"));
    // Action 3 returns the path and hands the file to the desktop exactly once.
    EXPECT_EQ(Accion(3, QString()), ruta);
    ASSERT_EQ(escritorio.abiertas.size(), 1);
    EXPECT_EQ(escritorio.abiertas[0].toLocalFile(), ruta);
    // Closed: a later write is dropped quietly.
    Accion(2, QStringLiteral("dos"));
    EXPECT_EQ(pruebas::LeerArchivo(ruta), QByteArray("uno\r\r\n"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Temporal, AbrirArchivoNoVuelveACitarUnaRutaConComillas) {
    Escritorio escritorio;
    const QString ruta = dir.filePath(QStringLiteral("un \"informe\".txt"));
    // The path, quotes included, must reach the opener unchanged.
    AbrirArchivo(ruta, false);
    ASSERT_EQ(escritorio.abiertas.size(), 1);
    EXPECT_EQ(escritorio.abiertas[0].toLocalFile(), ruta);
}

TEST_F(Temporal, DosCreacionesEnElMismoSegundo) {
    const QString primera = Accion(1, QStringLiteral("uno"));
    // The name is taken by the open first file: 55 until it gives up, quietly.
    EXPECT_EQ(Accion(1, QStringLiteral("dos")), QString());
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    // The record now holds a number that is not open: writes meet 52 and are dropped.
    Accion(2, QStringLiteral("tres"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    EXPECT_EQ(Escrito(primera), QByteArray("uno\r\r\n"));
}

// Each queued answer replies to one question. Answer 4 brings another question, while 3 and 5 end
// the loop, so the rows give 1, 2 and 3 questions. In every row the first question names error 75
// for the unreachable folder.
TEST_F(Temporal, OtrosErroresSePreguntanSinRutina) {
    const QString inalcanzable = dir.filePath(QStringLiteral("falta/traza.txt"));
    const struct {
        QList<int> respuestas;
        int preguntas;
    } casos[] = {{{3}, 1}, {{4, 3}, 2}, {{4, 4, 5}, 3}};
    for (const auto& c : casos) {
        prompts->Limpiar();
        for (int r : c.respuestas) prompts->Encolar(r);
        Accion(1, QString(), QStringLiteral("txt"), inalcanzable);
        ASSERT_EQ(prompts->Preguntas().size(), c.preguntas);
        EXPECT_EQ(prompts->Preguntas()[0].titulo, QStringLiteral(" Aviso al operador!!! "));
        EXPECT_EQ(prompts->Preguntas()[0].texto,
                  QStringLiteral("Ha ocurrido el Siguiente Error (75) Error de acceso a la ruta o al archivo"));
    }
}

// A line a message: the trace is written out when the program yields, asks
// the operator or closes it, not once per line.
TEST_F(Temporal, TrazaCreaYEscribeUnTxt) {
    Traza(1, QStringLiteral("Inicio"));
    Traza(2, QStringLiteral("Paso"));
    // Nothing is on disk after two lines until the program yields.
    EXPECT_TRUE(pruebas::LeerArchivo(Nombre(".txt")).isEmpty());
    platform::runtime::DoEvents();
    EXPECT_EQ(pruebas::LeerArchivo(Nombre(".txt")), QByteArray("Inicio\r\r\nPaso\r\r\n"));
    Traza(2, QStringLiteral("Pregunta"));
    // Asking the operator also flushes the trace first.
    platform::ui::MsgBox(QStringLiteral("¿Seguir?"), platform::ui::Estilo::OKOnly);
    EXPECT_TRUE(pruebas::LeerArchivo(Nombre(".txt")).endsWith("Pregunta\r\r\n"));
    Traza(2, QStringLiteral("Fin"));
    CerrarTraza();
    EXPECT_TRUE(pruebas::LeerArchivo(Nombre(".txt")).endsWith("Fin\r\r\n"));
}

TEST_F(Temporal, LasTrazasDeMasDeSieteDiasSeBorranAlArrancar) {
    const QString carpeta = CarpetaTrazas();
    // The trace folder is the program's subfolder of the temp folder.
    EXPECT_EQ(carpeta, EnTemporal(QStringLiteral("recepcion-email/")));
    const QDateTime ahora = QDateTime::currentDateTime();
    const struct {
        const char* nombre;
        int dias;
        bool queda;
    } casos[] = {{"vieja.txt", 8, false}, {"justo.txt", 6, true}, {"nueva.txt", 0, true}};
    for (const auto& c : casos) {
        QFile f(carpeta + QString::fromLatin1(c.nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setFileTime(ahora.addDays(-c.dias), QFileDevice::FileModificationTime);
    }
    // Files outside the folder are not ours to remove.
    QFile ajeno(EnTemporal(QStringLiteral("ajeno.txt")));
    ASSERT_TRUE(ajeno.open(QIODevice::WriteOnly));
    ajeno.setFileTime(ahora.addDays(-30), QFileDevice::FileModificationTime);
    ajeno.close();
    // Passing the current time explicitly makes the ages the ones set above.
    BorrarTrazasViejas(ahora);
    for (const auto& c : casos) EXPECT_EQ(QFile::exists(carpeta + QString::fromLatin1(c.nombre)), c.queda) << c.nombre;
    EXPECT_TRUE(QFile::exists(ajeno.fileName()));
}

// Besides their age, the traces are bounded in bytes: the oldest go first.
// Every new trace makes room, so a program left running stays bounded too.
TEST_F(Temporal, LasTrazasNoPasanDeSuTamano) {
    const QString carpeta = CarpetaTrazas();
    const QDateTime ahora = QDateTime::currentDateTime();
    const struct {
        const char* nombre;
        int minutos;  // since last written
        qint64 bytes;
        bool queda;
    } casos[] = {{"nueva.txt", 1, 400, true},
                 {"media.txt", 2, 500, true},
                 {"vieja.txt", 3, 200, false},
                 {"antigua.txt", 4, 1, false}};
    const auto escribir = [&](const QString& nombre, int minutos, qint64 bytes) {
        QFile f(carpeta + nombre);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resize makes a sparse file, since only the reported size is counted.
        ASSERT_TRUE(f.resize(bytes));  // sparse: the size is what counts
        f.setFileTime(ahora.addSecs(-60 * minutos), QFileDevice::FileModificationTime);
    };
    for (const auto& c : casos) escribir(QString::fromLatin1(c.nombre), c.minutos, c.bytes);
    BorrarTrazasViejas(ahora, 1000);
    for (const auto& c : casos) EXPECT_EQ(QFile::exists(carpeta + QString::fromLatin1(c.nombre)), c.queda) << c.nombre;

    // enorme alone fills the whole limit and is the oldest. Opening a new trace must make room, so
    // enorme goes while nueva survives.
    escribir(QStringLiteral("enorme.txt"), 10, MaximoBytesTrazas);
    Traza(1, QStringLiteral("Inicio"));
    CerrarTraza();
    EXPECT_FALSE(QFile::exists(carpeta + QStringLiteral("enorme.txt")));
    EXPECT_TRUE(QFile::exists(carpeta + QStringLiteral("nueva.txt")));
    EXPECT_EQ(pruebas::LeerArchivo(Nombre(".txt")), QByteArray("Inicio\r\r\n"));
}
