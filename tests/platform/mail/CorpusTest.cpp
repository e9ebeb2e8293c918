// The public corpus kept next to the repository (../shared/corpus): the test
// makes its own re-timed copy of it and reads that. Without the folder it
// says so and is skipped.
#include "platform/mail/Aplicacion.h"
#include "platform/mail/LecturaAnticipada.h"
#include "platform/mail/Mime.h"
#include "platform/runtime/ErrorSistema.h"
#include "ApoyoPruebas.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <iostream>

using namespace platform::mail;

namespace {

const QString Corpus = QDir::cleanPath(QStringLiteral(RUTA_FUENTES "/../shared/corpus"));

// Re-times a copy of the corpus into the folder, as its README says; the
// copy's store, or the reason it could not be made.
QString CopiaRetemporizada(const QString& carpeta, QString& fallo) {
    const QString copia = carpeta + QStringLiteral("/corpus");
    QProcess p;
    p.start(pruebas::Python(), {Corpus + QStringLiteral("/tools/restamp.py"), QStringLiteral("--copy-to"), copia});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fallo = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    return copia;
}

// Names, sizes and modification times of every file under a folder.
QByteArray Huella(const QString& carpeta) {
    QStringList lineas;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        lineas << f.filePath() + u' ' + QString::number(f.size()) + u' ' +
                      QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    lineas.sort();
    return QCryptographicHash::hash(lineas.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
}

// Each test reads its own re-timed copy; without the corpus it is skipped.
class CorpusMail : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(Corpus + QStringLiteral("/tools/restamp.py")))
            GTEST_SKIP() << "no está el corpus en " << Corpus.toStdString() << ": la prueba no se hace";
        QString fallo;
        raiz = CopiaRetemporizada(copia.path(), fallo);
        ASSERT_FALSE(raiz.isEmpty()) << "no se pudo copiar el corpus: " << fallo.toStdString();
    }
    Elementos Bandeja() const {
        return Aplicacion(raiz)
            .GetNamespace(QStringLiteral("MAPI"))
            .Folders(QStringLiteral("real-github@corpus.test"))
            .Folders(QStringLiteral("Bandeja de entrada"))
            .Items();
    }
    QTemporaryDir copia;
    QString raiz;
};

}  // namespace

TEST_F(CorpusMail, TodoElCorpusSinRomperNiEscribirFuera) {
    const QByteArray antes = Huella(raiz);
    QTemporaryDir destino;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));

    const Elementos items = Bandeja();
    int correo = 0, noCorreo = 0, adjuntos = 0, otrosErrores = 0;
    int formatos[4] = {};
    QSet<QString> ids, archivos;
    for (const Elemento& e : items) {
        ids.insert(e.EntryID());
        archivos.insert(e.EntradaArchivo());
        EXPECT_TRUE(e.ReceivedTime().isValid());
        try {
            const QString texto = e.Subject() + e.SenderName() + e.SenderEmailAddress() + e.To() +
                                  e.CC() + e.Cabecera(QStringLiteral("Auto-Submitted")) +
                                  e.TipoContenido();
            EXPECT_TRUE(hex.match(e.ConversationID()).hasMatch());
            const int formato = e.BodyFormat();
            ASSERT_TRUE(formato >= 0 && formato <= 3);
            ++formatos[formato];
            (void)(texto + e.Body() + e.HTMLBody());
            const QString carpeta = destino.filePath(e.EntryID());
            QDir().mkpath(carpeta);
            for (const Adjunto& a : e.Attachments()) {
                ++adjuntos;
                const QString nombre = a.FileName();
                EXPECT_FALSE(nombre.isEmpty() || nombre.contains(u'/') || nombre.startsWith(u'.'));
                try {
                    a.SaveAsFile(carpeta + u'/' + nombre);
                } catch (const platform::runtime::ErrorSistema& err) {
                    ADD_FAILURE() << e.Ruta().toStdString() << ": " << err.Descripcion.toStdString();
                }
            }
            ++correo;
        } catch (const platform::runtime::ErrorSistema& err) {
            if (err.Numero == 438) ++noCorreo;
            else ++otrosErrores;
        }
    }
    // Every file has a name of its own; a message copied into the corpus from
    // several test suites is one message.
    EXPECT_EQ(archivos.size(), qsizetype(items.Count()));
    EXPECT_EQ(otrosErrores, 0);
    // Everything saved sits one folder down, in the folder of its item.
    QDirIterator it(destino.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relativa = QDir(destino.path()).relativeFilePath(it.next());
        EXPECT_EQ(relativa.count(u'/'), 1) << relativa.toStdString();
        EXPECT_TRUE(ids.contains(relativa.section(u'/', 0, 0))) << relativa.toStdString();
    }
    EXPECT_EQ(Huella(raiz), antes) << "the store was changed";
    std::cout << "corpus: " << items.Count() << " items, " << ids.size() << " messages, " << correo << " mail, " << noCorreo
              << " not mail, " << adjuntos << " attachments; formats 0/1/2/3: " << formatos[0]
              << '/' << formatos[1] << '/' << formatos[2] << '/' << formatos[3] << std::endl;
}

// A message read whole ahead of the import answers every header question as
// one whose header block alone is read.
TEST_F(CorpusMail, LasCabecerasNoDependenDeLeerElMensajeEntero) {
    const Elementos items = Bandeja();
    const auto respuestas = [](const Elemento& e) {
        try {
            return QStringList{e.Subject(), e.SenderName(), e.SenderEmailAddress(), e.To(), e.CC(),
                               e.Cabecera(QStringLiteral("Auto-Submitted")), e.TipoContenido(),
                               e.ConversationID()};
        } catch (const platform::runtime::ErrorSistema& err) {
            return QStringList{QString::number(err.Numero)};
        }
    };
    LecturaAnticipada lectura(items, [](const Elemento&) { return Lectura::Completa; });
    int i = 0;
    while (const std::optional<Elemento> entero = lectura.Siguiente()) {
        ++i;
        EXPECT_EQ(respuestas(*entero), respuestas(items.Item(i))) << entero->Ruta().toStdString();
    }
    EXPECT_EQ(i, items.Count());
}

namespace {

// The decoded bytes of a part as GMime's own filters give them.
QByteArray PorFiltros(GMimePart* parte) {
    GMimeDataWrapper* contenido = g_mime_part_get_content(parte);
    if (!contenido) return {};
    platform::gmime::Ref<GMimeStream> memoria(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(contenido, memoria.get());
    GByteArray* datos = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memoria.get()));
    return QByteArray(reinterpret_cast<const char*>(datos->data), qsizetype(datos->len));
}

}  // namespace

// Every part of every message of the corpus decodes to the same bytes as
// through GMime's filters, also when read twice.
TEST_F(CorpusMail, CadaParteSeDecodificaComoConLosFiltros) {
    int partes = 0;
    QDirIterator it(raiz, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.fileName().contains(QStringLiteral("/tools/")) || !f.open(QIODevice::ReadOnly)) continue;
        const QByteArray crudo = f.readAll();
        GByteArray* datos = g_byte_array_new();
        g_byte_array_append(datos, reinterpret_cast<const guint8*>(crudo.constData()), guint(crudo.size()));
        const platform::gmime::Ref<GMimeMessage> mensaje = detail::AnalizarMensaje(datos);
        if (!mensaje) continue;
        std::vector<GMimePart*> lista;
        g_mime_message_foreach(
            mensaje.get(),
            [](GMimeObject*, GMimeObject* parte, gpointer datos) {
                if (GMIME_IS_PART(parte)) static_cast<std::vector<GMimePart*>*>(datos)->push_back(GMIME_PART(parte));
            },
            &lista);
        for (GMimePart* parte : lista) {
            const QByteArray esperado = PorFiltros(parte);
            EXPECT_EQ(detail::BytesDeParte(parte), esperado) << f.fileName().toStdString();
            EXPECT_EQ(detail::BytesDeParte(parte), esperado) << f.fileName().toStdString();
            ++partes;
        }
    }
    EXPECT_GT(partes, 500);
}
