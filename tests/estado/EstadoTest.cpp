// The connection to the state file: one per process, following the data
// folder and the file, never a parent's after fork; a file that cannot be
// used costs each question what it always did; older files are read.
#include "ErrorEsperado.h"
#include "EstadoPrueba.h"
#include "common/ReportarError.h"
#include "estado/BandejaSalida.h"
#include "estado/FallosImportacion.h"
#include "estado/NoEsCorreo.h"
#include "estado/PorResponder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <unistd.h>

using namespace estado;
using pruebas::EstadoPrueba;

namespace {

const QString Cuenta = QStringLiteral("ventas@x.test");

// Descriptors of this process open on the state file.
int DescriptoresAbiertos() {
    int n = 0;
    const QDir fd(QStringLiteral("/proc/self/fd"));
    for (const QString& d : fd.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fd.filePath(d)).endsWith(QStringLiteral("/estado.db"))) ++n;
    return n;
}

}  // namespace

TEST_F(EstadoPrueba, UnaConexionQueSigueAlArchivo) {
    EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
    EXPECT_TRUE(PrimeraVezNoEsCorreo(Cuenta, QStringLiteral("e1")));
    AnotarPorResponder(
        Cuenta, {QStringLiteral("e1"), QStringLiteral("a@x.test"), QStringLiteral("#MAIL:x#")});
    EXPECT_GT(EncolarRespuesta(QStringLiteral("a@x.test"), QStringLiteral("R"), QStringLiteral("c"),
                               {10}),
              0);
    EXPECT_EQ(DescriptoresAbiertos(), 1);

    // Another data folder: its own file, and the first one let go.
    const QString primero = ArchivoEstado();
    {
        pruebas::VariableEntorno otra("RECEPCION_DATOS", dir.filePath(QStringLiteral("otra")));
        EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
        EXPECT_EQ(DescriptoresAbiertos(), 1);
    }
    EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 2);

    // A file removed while the program runs is made again, not written unseen.
    ASSERT_TRUE(QFile::remove(primero));
    EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
    EXPECT_TRUE(QFileInfo::exists(primero));
    EXPECT_EQ(FallosDeLaCuenta(Cuenta).value(QStringLiteral("e1")), 1);
}

TEST_F(EstadoPrueba, UnHijoAbreLaSuya) {
    ASSERT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
    const pid_t hijo = ::fork();
    if (hijo == 0) ::_exit(AnotarFallo(Cuenta, QStringLiteral("e1")) == 2 ? 0 : 1);
    int salida = -1;
    ::waitpid(hijo, &salida, 0);
    ASSERT_TRUE(WIFEXITED(salida));
    EXPECT_EQ(WEXITSTATUS(salida), 0);
    EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 3);
}

// Each question keeps its own answer for a state that cannot be used, and
// the next question after the obstacle is gone finds the file again.
TEST_F(EstadoPrueba, SinArchivoUtilizable) {
    const QString carpeta = dir.filePath(QStringLiteral("datos"));
    struct Obstaculo {
        const char* nombre;
        std::function<void()> poner;
        std::function<void()> quitar;
    } obstaculos[] = {
        {"el archivo es una carpeta", [&] { QDir().mkpath(ArchivoEstado()); },
         [&] { QDir(ArchivoEstado()).removeRecursively(); }},
        // (A file that is not a database is no obstacle: it is moved aside.)
        {"el archivo es de otro usuario",
         [&] {
             ASSERT_TRUE(SePuedeEscribir());
             ASSERT_EQ(::chown(QFile::encodeName(ArchivoEstado()).constData(), ::geteuid() + 1, ::getegid()), 0);
         },
         [&] { ::chown(QFile::encodeName(ArchivoEstado()).constData(), ::geteuid(), ::getegid()); }},
        {"la carpeta de datos es un archivo", [&] { pruebas::EscribirArchivo(carpeta, "x"); },
         [&] { QFile::remove(carpeta); }},
    };
    for (const Obstaculo& o : obstaculos) {
        SCOPED_TRACE(o.nombre);
        QDir(carpeta).removeRecursively();
        o.poner();
        EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 0);
        EXPECT_TRUE(FallosDeLaCuenta(Cuenta).isEmpty());
        EXPECT_NO_THROW(OlvidarFallos(Cuenta, QStringLiteral("e1")));
        EXPECT_TRUE(PrimeraVezNoEsCorreo(Cuenta, QStringLiteral("e1")));
        EXPECT_NO_THROW(AnotarPorResponder(
            Cuenta,
            {QStringLiteral("e1"), QStringLiteral("a@x.test"), QStringLiteral("#MAIL:x#")}));
        EXPECT_NO_THROW(OlvidarPorResponder(Cuenta, QStringLiteral("e1")));
        EXPECT_TRUE(TomarPorResponder(Cuenta).isEmpty());
        EXPECT_FALSE(AnotarPorResponder(
            Cuenta, {QStringLiteral("e2"), QStringLiteral("a@x.test"), QStringLiteral("#MAIL:x#")}));
        EXPECT_FALSE(SePuedeEscribir());
        EXPECT_FALSE(UltimoFallo().isEmpty());
        EXPECT_EQ(
            EncolarRespuesta(QStringLiteral("a@x.test"), QStringLiteral("R"), QStringLiteral("c"),
                             {10}, OrigenRespuesta{Cuenta, QStringLiteral("e1")}),
            SinBandeja);
        EXPECT_FALSE(MarcarEnCurso(1));
        EXPECT_NO_THROW(QuitarRespuesta(1));
        EXPECT_FALSE(Reprogramar(1, QStringLiteral("421")));
        EXPECT_FALSE(TomarPendiente());
        EXPECT_TRUE(RetirarCaducadas().isEmpty());
        try {
            LiberarApartados(Cuenta);
            ADD_FAILURE() << "LiberarApartados did not raise";
        } catch (const platform::runtime::ErrorSistema& e) {
            EXPECT_EQ(e.Numero, platform::runtime::Err::ErrorAccesoRuta);
            EXPECT_TRUE(e.Descripcion.startsWith(
                QStringLiteral("No se pudo abrir el estado del programa en ") + ArchivoEstado()))
                << e.Descripcion.toStdString();
        }
        o.quitar();
        EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
        EXPECT_EQ(LiberarApartados(Cuenta), 1);
    }
}

// A file whose start was overwritten is moved aside with its log, said in
// one line, and a new one takes its place; a sound file is left as it is.
TEST_F(EstadoPrueba, UnArchivoDanadoSeAparta) {
    ASSERT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
    const QString archivo = ArchivoEstado();
    const QString carpeta = QFileInfo(archivo).path();
    // Closed (another data folder) and overwritten meanwhile: its first 16 bytes.
    {
        pruebas::VariableEntorno otra("RECEPCION_DATOS", dir.filePath(QStringLiteral("otra")));
        EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(16, 'X'));
    }
    EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 1);
    EXPECT_TRUE(SePuedeEscribir());
    const QStringList apartados =
        QDir(carpeta).entryList({QStringLiteral("estado.db.dañado-*")}, QDir::Files);
    ASSERT_EQ(apartados.size(), 1) << apartados.join(u' ').toStdString();
    EXPECT_TRUE(QFile(QDir(carpeta).filePath(apartados[0])).open(QIODevice::ReadOnly));
    QFile log(common::CarpetaTemporal() + QStringLiteral("CVERR.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QFileInfo(apartados[0]).fileName()), 1);
    // A sound file: nothing moved.
    EXPECT_EQ(AnotarFallo(Cuenta, QStringLiteral("e1")), 2);
    EXPECT_EQ(QDir(carpeta).entryList({QStringLiteral("estado.db.dañado-*")}, QDir::Files).size(), 1);
}

// A file written by an earlier version, before the replies owed had a table:
// its rows are read as they are and the missing table is made.
TEST_F(EstadoPrueba, UnArchivoAnteriorSeLeeYSeCompleta) {
    QDir().mkpath(dir.filePath(QStringLiteral("datos")));
    const qint64 creada = ahora.addSecs(-600).toSecsSinceEpoch();
    Escribir(
        QStringLiteral(
            "CREATE TABLE fallos_importacion (cuenta TEXT NOT NULL, entrada TEXT NOT NULL, "
            "intentos INTEGER NOT NULL,"
            " PRIMARY KEY (cuenta, entrada));"
            "CREATE TABLE no_es_correo (cuenta TEXT NOT NULL, entrada TEXT NOT NULL, PRIMARY KEY "
            "(cuenta, entrada));"
            "CREATE TABLE bandeja_salida (id INTEGER PRIMARY KEY, destinatario TEXT NOT NULL, "
            "asunto TEXT NOT NULL,"
            " cuerpo TEXT NOT NULL, creada INTEGER NOT NULL, intentos INTEGER NOT NULL DEFAULT 0,"
            " proximo INTEGER NOT NULL, estado TEXT NOT NULL DEFAULT 'pendiente', proceso INTEGER, "
            "ultimo_error TEXT);"
            "CREATE TABLE respuestas_enviadas (direccion TEXT NOT NULL, momento INTEGER NOT NULL);"
            "INSERT INTO fallos_importacion VALUES ('%1', 'e1', 2);"
            "INSERT INTO no_es_correo VALUES ('%1', 'basura');"
            "INSERT INTO bandeja_salida (id, destinatario, asunto, cuerpo, creada, intentos, "
            "proximo)"
            " VALUES (7, 'a@x.test', 'R', 'c', %2, 1, %2);"
            "INSERT INTO respuestas_enviadas VALUES ('b@x.test', %2)")
            .arg(Cuenta)
            .arg(creada));

    EXPECT_EQ(FallosDeLaCuenta(Cuenta), (QHash<QString, int>{{QStringLiteral("e1"), 2}}));
    EXPECT_FALSE(PrimeraVezNoEsCorreo(Cuenta, QStringLiteral("basura")));
    const auto r = TomarPendiente();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 7);
    EXPECT_EQ(r->intentos, 1);
    EXPECT_EQ(r->creada.toSecsSinceEpoch(), creada);
    EXPECT_EQ(
        EncolarRespuesta(QStringLiteral("B@x.test"), QStringLiteral("R"), QStringLiteral("c"), {1}),
        LimiteAlcanzado);
    AnotarPorResponder(
        Cuenta, {QStringLiteral("e2"), QStringLiteral("a@x.test"), QStringLiteral("#MAIL:x#")});
    Escribir(QStringLiteral("UPDATE por_responder SET proceso = %1").arg(ProcesoTerminado()));
    ASSERT_EQ(TomarPorResponder(Cuenta).size(), 1);
}
