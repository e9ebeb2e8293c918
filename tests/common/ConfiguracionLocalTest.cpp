// The user's own configuration file: how it is read, and when it is not
// trusted at all.
#include "common/ConfiguracionLocal.h"
#include "common/ReportarError.h"
#include "BasePrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace common;

TEST(ConfiguracionLocal, SeccionesClavesYCuentas) {
    const ConfiguracionLocal c = ConfiguracionLocal::DeTexto(QStringLiteral(
        "; comentario\n"
        "[Sincronizar]\n"
        "Comando = \"/opt/mi sync/bin/mbsync\" -c \"/home/ana/.mbsyncrc\" \"{cuenta}\"\r\n"
        "espera=30\n"
        "espera = 99\n"
        "# comentario = no\n"
        "[SINCRONIZAR   Ventas@Empresa.test]\n"
        "comando =\n"
        "[smtp]\n"
        "servidor = smtp.empresa.test\n"));
    struct Caso {
        QString seccion, cuenta, clave;
        bool encontrado;
        QString valor;
    };
    const QString sincronizar = QStringLiteral("sincronizar");
    const Caso casos[] = {
        // Quotes belong to the command line: kept.
        {sincronizar, QString(), QStringLiteral("COMANDO"), true,
         QStringLiteral("\"/opt/mi sync/bin/mbsync\" -c \"/home/ana/.mbsyncrc\" \"{cuenta}\"")},
        // The first one counts.
        {sincronizar, QString(), QStringLiteral("espera"), true, QStringLiteral("30")},
        {sincronizar, QString(), QStringLiteral("# comentario"), false, QString()},
        // The account's section wins, even empty; what it lacks comes from [sincronizar].
        {sincronizar, QStringLiteral("ventas@empresa.test"), QStringLiteral("comando"), true,
         QString()},
        {sincronizar, QStringLiteral("ventas@empresa.test"), QStringLiteral("espera"), true,
         QStringLiteral("30")},
        {sincronizar, QStringLiteral("compras@empresa.test"), QStringLiteral("comando"), true,
         QStringLiteral("\"/opt/mi sync/bin/mbsync\" -c \"/home/ana/.mbsyncrc\" \"{cuenta}\"")},
        {QStringLiteral("SMTP"), QString(), QStringLiteral("Servidor"), true,
         QStringLiteral("smtp.empresa.test")},
        {QStringLiteral("smtp"), QString(), QStringLiteral("comando"), false, QString()},
    };
    for (const Caso& c2 : casos) {
        SCOPED_TRACE((c2.seccion + u' ' + c2.cuenta + u' ' + c2.clave).toStdString());
        // Starting from the opposite value shows that ValorCuenta actually wrote the flag.
        bool encontrado = !c2.encontrado;
        EXPECT_EQ(c.ValorCuenta(c2.seccion, c2.cuenta, c2.clave, &encontrado), c2.valor);
        EXPECT_EQ(encontrado, c2.encontrado);
    }
}

namespace {
class ArchivoLocal : public pruebas::BasePrueba {
protected:
    QString Ruta() const { return RutaConfiguracionLocal(); }
    QStringList Log() const {
        return QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // Writes fixed content and then sets the exact mode with chmod, because file creation is
    // subject to the umask.
    void Escribir(mode_t modo) {
        QDir().mkpath(QFileInfo(Ruta()).path());
        pruebas::EscribirArchivo(Ruta(), "[sincronizar]\ncomando = mbsync {cuenta}\n");
        ASSERT_EQ(::chmod(QFile::encodeName(Ruta()).constData(), modo), 0);
    }
};
}  // namespace

// The file is where XDG_CONFIG_HOME says (the fixture sets it).
TEST_F(ArchivoLocal, Ruta) {
    // The fixture points XDG_CONFIG_HOME at dir/config.
    EXPECT_EQ(Ruta(), dir.filePath(QStringLiteral("config/recepcion-email/recepcion.conf")));
}

// Trusted only when nobody else could have written it. A refused file gives
// no value at all, and says why once per process.
TEST_F(ArchivoLocal, ArchivoAceptadoORechazado) {
    const QString otro = dir.filePath(QStringLiteral("otro.conf"));
    pruebas::EscribirArchivo(otro, "[sincronizar]\ncomando = /tmp/malo\n");
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        QString motivo;  // empty: accepted
    };
    // 0600 and 0644 are accepted, while 0664 and 0602 are refused because group or others can
    // write. A symlink is refused even when it points to a proper file. A folder, a FIFO and
    // another user's file are refused too.
    const Caso casos[] = {
        {"0600", [&] { Escribir(0600); }, QString()},
        {"0644: otros lo leen, nadie más lo escribe", [&] { Escribir(0644); }, QString()},
        {"0664", [&] { Escribir(0664); },
         QStringLiteral("otros usuarios pueden escribirlo (modo 0664)")},
        {"0602", [&] { Escribir(0602); },
         QStringLiteral("otros usuarios pueden escribirlo (modo 0602)")},
        {"enlace a un archivo propio en regla",
         [&] {
             ::chmod(QFile::encodeName(otro).constData(), 0600);
             QDir().mkpath(QFileInfo(Ruta()).path());
             QFile::link(otro, Ruta());
         },
         QStringLiteral("es un enlace simbólico")},
        {"una carpeta", [&] { QDir().mkpath(Ruta()); }, QStringLiteral("no es un archivo normal")},
        {"una tubería",
         [&] {
             QDir().mkpath(QFileInfo(Ruta()).path());
             ::mkfifo(QFile::encodeName(Ruta()).constData(), 0600);
         },
         QStringLiteral("no es un archivo normal")},
        {"de otro usuario",
         [&] {
             Escribir(0600);
             ASSERT_EQ(::chown(QFile::encodeName(Ruta()).constData(), 65534, 65534), 0);
         },
         QStringLiteral("pertenece a otro usuario (uid 65534)")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const bool otroUsuario = QByteArray(c.nombre) == "de otro usuario";
        // chown to another uid needs root, so without root that row is skipped.
        if (otroUsuario && ::geteuid() != 0) {
            // Only root can give a file away: this row needs the tests run as root.
            std::cout << "[ OMITIDO ] " << c.nombre << ": las pruebas no corren como root\n";
            continue;
        }
        // Each case starts without a log, without a file or folder at the path, and with the given
        // warnings forgotten, so its single warning can be seen.
        QFile::remove(EnTemporal(QStringLiteral("CVERR.LOG")));
        QFile::remove(Ruta());
        QDir(Ruta()).removeRecursively();
        OlvidarAvisosDados();
        c.preparar();
        // Reading twice shows the refusal is logged only once per process, while every read still
        // gives no value.
        for (int vez = 0; vez < 2; ++vez) {
            const ConfiguracionLocal conf = ConfiguracionLocal::Leer();
            EXPECT_EQ(conf.Motivo(), c.motivo);
            EXPECT_EQ(conf.Valor(QStringLiteral("sincronizar"), QStringLiteral("comando")),
                      c.motivo.isEmpty() ? QStringLiteral("mbsync {cuenta}") : QString());
        }
        const QStringList log = Log();
        if (c.motivo.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
            EXPECT_TRUE(log[0].contains(Ruta() + QStringLiteral(": ") + c.motivo))
                << log[0].toStdString();
            // The log line also tells the user to run chmod 600.
            EXPECT_TRUE(log[0].contains(QStringLiteral("chmod 600")));
        }
    }
}

// No file is no configuration, and nothing to say.
TEST_F(ArchivoLocal, SinArchivo) {
    // A missing file is not a refused one: nothing is found and nothing is logged.
    const ConfiguracionLocal conf = ConfiguracionLocal::Leer();
    EXPECT_FALSE(conf.Rechazada());
    bool encontrado = true;
    conf.Valor(QStringLiteral("sincronizar"), QStringLiteral("comando"), &encontrado);
    EXPECT_FALSE(encontrado);
    EXPECT_TRUE(Log().isEmpty());
}
