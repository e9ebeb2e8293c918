/*
 * Checks the file runtime: numbered files opened, written and closed through Archivos, folder
 * creation and existence checks, and a program exit that tests can catch. Failures surface as
 * ErrorSistema, and NumeroDe yields their number. The later tests check that what the program
 * writes is private to the user, and that links, fifos and files or folders of other owners are
 * refused or reported rather than followed. Cases that chown to another owner run only as root.
 */
#include "platform/runtime/Archivos.h"
#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/ErrorSistema.h"
#include "ApoyoPruebas.h"
#include "ErrorEsperado.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace platform::runtime;

using pruebas::NumeroDe;

// The number n from Libre serves the whole test. Once closed it is free again, which is why it can
// be reused for the open in a missing folder.
TEST(Archivos, ErroresDelRuntimeAntiguo) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("traza.txt"));
    const int n = Archivos::Libre();
    Archivos::Abrir(n, ruta, Archivos::Modo::Output);
    // Second open of a path still open, under another number: 55.
    EXPECT_EQ(NumeroDe([&] { Archivos::Abrir(Archivos::Libre(), ruta, Archivos::Modo::Append); }), 55);
    // Same number again: 55.
    EXPECT_EQ(NumeroDe([&] { Archivos::Abrir(n, dir.filePath(QStringLiteral("otro")), Archivos::Modo::Output); }), 55);
    // Lines are written as UTF-8 ending in CR LF, so "línea" comes back as the two-byte í plus
    // \r\n checked below.
    Archivos::EscribirLinea(n, QStringLiteral("línea"));
    Archivos::Cerrar(n);
    // Writing to a closed or never-opened number: 52.
    EXPECT_EQ(NumeroDe([&] { Archivos::EscribirLinea(n, QStringLiteral("x")); }), 52);
    EXPECT_EQ(NumeroDe([&] { Archivos::EscribirLinea(200, QStringLiteral("x")); }), 52);
    EXPECT_EQ(pruebas::LeerArchivo(ruta), QByteArray("l\xc3\xadnea\r\n"));
    // A folder that does not exist cannot hold the file: 75.
    EXPECT_EQ(NumeroDe([&] { Archivos::Abrir(n, dir.filePath(QStringLiteral("no/hay.txt")), Archivos::Modo::Output); }), 75);
    // Closing a number that was never opened raises no error.
    Archivos::Cerrar(1234);  // accepted
}

// Each Libre call comes after the previous open, so it must give a new number. Somewhere before
// 300 opens Abrir throws 67, and the catch ends the loop. Without that error, error stays 0 and
// the test fails. The files are closed afterwards so that later tests find free numbers.
TEST(Archivos, DemasiadosArchivosDa67) {
    QTemporaryDir dir;
    QList<int> abiertos;
    long error = 0;
    try {
        for (int i = 0; i < 300; ++i) {
            const int n = Archivos::Libre();
            Archivos::Abrir(n, dir.filePath(QString::number(i)), Archivos::Modo::Output);
            abiertos << n;
        }
    } catch (const ErrorSistema& e) { error = e.Numero; }
    EXPECT_EQ(error, 67);
    for (int n : abiertos) Archivos::Cerrar(n);
}

// CrearCarpeta makes one level only: an existing folder gives 75, and a folder whose parent is
// missing gives 76.
TEST(Entorno, CarpetasComoMkDirYDir) {
    QTemporaryDir dir;
    const QString nueva = dir.filePath(QStringLiteral("EMAIL/"));
    EXPECT_FALSE(ExisteRuta(nueva));
    CrearCarpeta(nueva);
    EXPECT_TRUE(ExisteRuta(nueva));
    EXPECT_EQ(NumeroDe([&] { CrearCarpeta(nueva); }), 75);
    EXPECT_EQ(NumeroDe([&] { CrearCarpeta(dir.filePath(QStringLiteral("a/b/"))); }), 76);
    // A path under a first folder that does not exist is unreachable: 52.
    EXPECT_EQ(NumeroDe([&] { ExisteRuta(QStringLiteral("/unidad-que-no-existe/adjuntos/")); }), 52);
}

// Under test, FinalizarPrograma throws ProgramaFinalizado carrying the exit code instead of ending
// the process.
TEST(Entorno, FinalizarProgramaSeInterceptaEnPruebas) {
    int codigo = -1;
    try { FinalizarPrograma(3); } catch (const pruebas::ProgramaFinalizado& f) { codigo = f.codigo; }
    EXPECT_EQ(codigo, 3);
}

namespace {

// The process umask for the life of the object: the usual 022 of a desktop.
class Umask {
public:
    // ::umask returns the previous mask, which is kept so that the destructor restores it and no
    // other test runs under this one's mask.
    explicit Umask(mode_t m) : anterior_(::umask(m)) {}
    ~Umask() { ::umask(anterior_); }

private:
    mode_t anterior_;
};

// lstat reads a link's own mode, not its target's. The mask 07777 keeps the permission, setuid,
// setgid and sticky bits and drops the file type. If lstat fails, st stays zeroed and the result
// is 0.
mode_t Permisos(const QString& ruta) {
    struct stat st{};
    ::lstat(QFile::encodeName(ruta).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

// Under umask 022 a plain create would give 0644 files and 0755 folders. The 0700 and 0600
// expected here must therefore come from the code, in both open modes.
TEST(Archivos, LoQueElProgramaEscribeEsSoloDelUsuario) {
    QTemporaryDir dir;
    const Umask umask022(022);
    const QString carpeta = dir.filePath(QStringLiteral("a/privada"));
    ASSERT_TRUE(CrearCarpetaPrivada(carpeta));
    EXPECT_EQ(Permisos(carpeta), 0700u);
    // Only the last component is private; the parent created on the way gets the umask's ordinary
    // mode.
    EXPECT_EQ(Permisos(dir.filePath(QStringLiteral("a"))), 0755u);  // parents as usual
    EXPECT_EQ(MotivoCarpetaAjena(carpeta), QString());
    for (const Archivos::Modo modo : {Archivos::Modo::Output, Archivos::Modo::Append}) {
        const QString ruta = carpeta + (modo == Archivos::Modo::Output ? QStringLiteral("/traza.txt") : QStringLiteral("/CVERR.LOG"));
        const int n = Archivos::Libre();
        Archivos::Abrir(n, ruta, modo);
        Archivos::EscribirLinea(n, QStringLiteral("x"));
        Archivos::Cerrar(n);
        EXPECT_EQ(Permisos(ruta), 0600u) << ruta.toStdString();
    }
}

// What may stand at the name of a log or a trace, put there by someone else:
// nothing is written or read through it and nothing it points at changes.
TEST(Archivos, NuncaEscribeAtravesDeUnEnlaceNiEnLoAjeno) {
    // The link target whose content must survive every case unchanged.
    QTemporaryDir dir;
    const QString victima = dir.filePath(QStringLiteral("estado.db"));
    pruebas::EscribirArchivo(victima, "datos del usuario");
    const struct {
        const char* que;
        std::function<void(const QString&)> poner;
        bool soloRoot;
    } casos[] = {
        {"enlace a un archivo del usuario", [&](const QString& r) { QFile::link(victima, r); }, false},
        {"enlace que no lleva a nada", [&](const QString& r) { QFile::link(dir.filePath(QStringLiteral("nuevo")), r); }, false},
        {"fifo", [](const QString& r) { ::mkfifo(QFile::encodeName(r).constData(), 0666); }, false},
        {"archivo de otro usuario",
         [](const QString& r) {
             pruebas::EscribirArchivo(r, "ajeno");
             ASSERT_EQ(::chown(QFile::encodeName(r).constData(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : casos) {
        // Giving a file to another owner needs root, so that case is skipped otherwise.
        if (c.soloRoot && ::geteuid() != 0) continue;
        for (const Archivos::Modo modo : {Archivos::Modo::Output, Archivos::Modo::Append}) {
            const QString ruta = dir.filePath(QStringLiteral("plantado"));
            c.poner(ruta);
            // Each planted thing must be reported by MotivoArchivoAjeno, refused for reading with
            // -1, and refused by Abrir with 75.
            EXPECT_NE(MotivoArchivoAjeno(ruta), QString()) << c.que;
            EXPECT_EQ(AbrirArchivoPropioParaLeer(ruta), -1) << c.que;
            EXPECT_EQ(NumeroDe([&] { Archivos::Abrir(Archivos::Libre(), ruta, modo); }), 75) << c.que;
            // The dangling link's target must not be created by following the link.
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nuevo")))) << c.que;
            // A planted regular file must keep its content, so neither mode truncated or appended
            // to it.
            if (QFileInfo(ruta).isFile() && !QFileInfo(ruta).isSymLink()) {
                EXPECT_EQ(pruebas::LeerArchivo(ruta), QByteArray("ajeno")) << c.que;
            }
            QFile::remove(ruta);
        }
    }
    EXPECT_EQ(pruebas::LeerArchivo(victima), QByteArray("datos del usuario"));
}

TEST(Archivos, UnaCarpetaQueNoEsSoloDelUsuarioSeNombra) {
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("c"));
    const struct {
        const char* que;
        std::function<void()> poner;
        bool soloRoot;
    } casos[] = {
        {"escribible por otros", [&] { QDir().mkdir(carpeta); ::chmod(QFile::encodeName(carpeta).constData(), 01777); }, false},
        {"escribible por el grupo", [&] { QDir().mkdir(carpeta); ::chmod(QFile::encodeName(carpeta).constData(), 0770); }, false},
        {"enlace a una carpeta del usuario", [&] { QFile::link(dir.path(), carpeta); }, false},
        {"de otro usuario",
         [&] {
             QDir().mkdir(carpeta);
             ASSERT_EQ(::chown(QFile::encodeName(carpeta).constData(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : casos) {
        if (c.soloRoot && ::geteuid() != 0) continue;
        c.poner();
        // An existing folder counts as success and is left as it is, so MotivoCarpetaAjena must be
        // what reports that it is not the user's alone.
        EXPECT_TRUE(CrearCarpetaPrivada(carpeta)) << c.que;  // there already: left as it is
        EXPECT_NE(MotivoCarpetaAjena(carpeta), QString()) << c.que;
        // A link is removed as a file, since rmdir does not remove a symbolic link.
        if (QFileInfo(carpeta).isSymLink()) QFile::remove(carpeta);
        else QDir().rmdir(carpeta);
    }
}
