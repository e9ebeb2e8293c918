// The regression mail set (tests/data/correo), each message imported alone
// into an empty table against a real SMTP server: whether it is stored, its
// STATUS, the attachments saved, and the reply its command gets.
#include "reception/LeerOutlook.h"
#include "common/Configuracion.h"
#include "platform/db/Recordset.h"
#include "BuzonPrueba.h"
#include "RespuestasPrueba.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace reception;

namespace {

// What importing one file of the regression set alone must produce.
struct Esperado {
    const char* archivo;
    bool guardado;                // a row in V_MA_EMAILMOV, else passed over
    const char* status;           // STATUS of the row
    QStringList adjuntos;         // files saved in the message's folder, sorted
    const char* respuesta;        // a text of the one reply sent; nullptr: none
    QStringList imagenes;         // the files the stored body's pictures point at, in order
};

// Must name exactly the .eml files of the mail folder; the test compares both as sets, and entries
// without imagenes get an empty list.
const Esperado Tabla[] = {
    {"adjuntos-con-el-mismo-nombre-y-un-nombre-largo.eml", true, "TXT",
     {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWX.pdf"),
      QStringLiteral("factura (2).pdf"), QStringLiteral("factura.pdf")},
     nullptr},
    {"almohadilla-suelta-no-es-comando.eml", true, "TXT", {}, nullptr},
    {"aviso-de-no-entrega-es-correo-automatico.eml", true, "TXT", {}, nullptr},
    {"comando-en-minusculas-se-responde.eml", true, "TXT", {}, "912345678"},
    {"dos-imagenes-en-linea-que-solo-difieren-en-mayusculas.eml", true, "HTML",
     {QStringLiteral("Foto.png"), QStringLiteral("foto (2).png")}, nullptr,
     {QStringLiteral("Foto.png"), QStringLiteral("foto (2).png")}},
    {"imagen-en-linea-cuyo-identificador-no-es-su-nombre.eml", true, "HTML", {QStringLiteral("logo.png")}, nullptr,
     {QStringLiteral("logo.png")}},
    {"imagenes-en-linea-por-content-id.eml", true, "HTML",
     {QStringLiteral("firma.gif"), QStringLiteral("foto.jpg"), QStringLiteral("image001.png")}, nullptr,
     {QStringLiteral("image001.png"), QStringLiteral("firma.gif")}},
    {"mensaje-adjunto-sin-nombre-ni-asunto.eml", true, "TXT",
     {QStringLiteral("Pedido 1_2 ¿confirmado?.eml"), QStringLiteral("mensaje.eml")}, nullptr},
    {"multiparte-con-fin-de-linea-cr-suelto-se-lee.eml", true, "TXT", {QStringLiteral("logo.gif")}, "912345678"},
    {"no-es-correo-bytes-sin-cabeceras.eml", false, "", {}, nullptr},
    {"nombres-de-adjunto-hostiles-salen-de-su-carpeta.eml", true, "TXT",
     {QStringLiteral("ab.txt"), QStringLiteral("adjunto"), QStringLiteral("adjunto.bin"),
      QString(50, u'n') + QStringLiteral(".txt"), QStringLiteral("passwd"), QStringLiteral("x")},
     nullptr},
    {"respuesta-automatica-con-comando-no-se-responde.eml", true, "TXT", {}, nullptr},
    {"texto-enriquecido-con-comando-se-guarda-sin-cuerpo.eml", true, "RTF", {}, nullptr},
    {"tipo-text-sin-subtipo-es-texto-plano.eml", true, "TXT", {}, "912345678"},
};

// Fixture with a business database and an SMTP server for replies; each case builds its own
// mailbox.
class Regresion : public pruebas::ConBaseDeNegocio {
protected:
    // The import reads the folder under which every case's mailbox is created.
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::ServidorSmtp servidor{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};

    // The base SetUp runs first, and the server check ends the test before settings that need the
    // server's port.
    void SetUp() override {
        pruebas::ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        // One customer with phone 912345678; the expected replies in Tabla look for this number.
        Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C001', 'Almacen Central')"));
        Sql(QStringLiteral("INSERT INTO MA_CUENTASADIC (codigo, TELEFONO) VALUES ('C001', '912345678')"));
        // The customer of the mails asks from its own domain.
        common::GrabaDfg(QStringLiteral("EMAIL_COMANDOS_REMITENTES"), QStringLiteral("@x.test"),
                         QString(), false, QStringLiteral("DATOS"), true);
        // The attachments folder exists before the first import; each message's files go into a
        // folder under it.
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
        QDir().mkpath(vista.adjuntos);
    }

    // Reads every row as three strings keyed by column name; after each case's DELETE the table
    // holds at most this message's row.
    static QList<QMap<QString, QString>> Filas() {
        QList<QMap<QString, QString>> filas;
        platform::db::Recordset rs;
        common::Datos().AbrirRecordset(QStringLiteral("SELECT UIDL, STATUS, MENSAJE FROM V_MA_EMAILMOV"), rs);
        for (; !rs.Eof(); rs.MoveNext())
            filas.append({{QStringLiteral("UIDL"), rs.Fields(QStringLiteral("UIDL")).Value().toString()},
                          {QStringLiteral("STATUS"), rs.Fields(QStringLiteral("STATUS")).Value().toString()},
                          {QStringLiteral("MENSAJE"), rs.Fields(QStringLiteral("MENSAJE")).Value().toString()}});
        return filas;
    }
};

}  // namespace

// Imports every file of the set one after another, checking row, STATUS, attachments, body
// pictures and reply for each.
TEST_F(Regresion, CadaCorreoDelJuegoComoSeEspera) {
    // Every file has its row in the table, and every row its file.
    QSet<QString> enTabla, enCarpeta;
    // Set equality fails the test both for a file with no entry and for an entry with no file.
    for (const Esperado& e : Tabla) enTabla.insert(QString::fromUtf8(e.archivo));
    for (const QString& f : QDir(pruebas::CarpetaCorreo()).entryList({QStringLiteral("*.eml")}, QDir::Files))
        enCarpeta.insert(f);
    ASSERT_EQ(enCarpeta, enTabla);

    // The counter gives every case its own account and its own mailbox file name.
    int caso = 0;
    for (const Esperado& e : Tabla) {
        SCOPED_TRACE(e.archivo);
        // Emptying the table first leaves filas holding only this message's row, whose UIDL names
        // its attachments folder.
        Sql(QStringLiteral("DELETE FROM V_MA_EMAILMOV"));
        // An account of its own for each message, so each is alone in its inbox.
        const QString cuenta = QStringLiteral("caso%1@demo.test").arg(++caso);
        pruebas::BuzonPrueba buzon(dir.filePath(QStringLiteral("correo")), cuenta);
        buzon.Agregar(pruebas::Correo(QString::fromUtf8(e.archivo)), pruebas::MomentoFijo().addSecs(-60),
                      QStringLiteral("caso%1").arg(caso));
        vista.cuentas = cuenta;
        // The server keeps every message received so far; mid() takes only those sent during this
        // case's import.
        const auto enviadosAntes = servidor.Recibidos().size();
        QString fd, fh;
        LeerOutlook(vista, cuenta, vista.adjuntos, fd, fh);

        const auto filas = Filas();
        for (const auto& p : prompts->Preguntas()) ADD_FAILURE() << "aviso: " << p.texto.toStdString();
        prompts->Limpiar();
        // The assertion stops the test here, so filas[0] is only read when a row exists.
        ASSERT_EQ(filas.size(), e.guardado ? 1 : 0);
        const auto enviados = servidor.Recibidos().mid(enviadosAntes);
        // Only checks that the expected text appears somewhere in the raw reply.
        if (e.respuesta) {
            ASSERT_EQ(enviados.size(), 1);
            EXPECT_TRUE(enviados[0].crudo.contains(e.respuesta)) << enviados[0].crudo.toStdString();
        } else {
            EXPECT_TRUE(enviados.isEmpty());
        }
        // A message that is not stored has nothing more to check.
        if (!e.guardado) continue;
        EXPECT_EQ(filas[0][QStringLiteral("STATUS")], QString::fromUtf8(e.status));
        // The attachments of a stored message are saved under vista.adjuntos in a folder named by
        // the row's UIDL.
        const QString carpeta = vista.adjuntos + QLatin1Char('/') + filas[0][QStringLiteral("UIDL")];
        EXPECT_EQ(pruebas::ArchivosBajo(carpeta), e.adjuntos);
        // Each picture of the stored body points at a file that is there.
        QStringList imagenes;
        // Captures the path of every src="file:…" or src='file:…' in the body; static, so it is
        // built once.
        static const QRegularExpression Referencia(QStringLiteral("src=[\"']file:([^\"']*)[\"']"));
        for (const auto& m : Referencia.globalMatch(filas[0][QStringLiteral("MENSAJE")])) {
            EXPECT_TRUE(QFileInfo::exists(m.captured(1))) << m.captured(1).toStdString();
            imagenes << QFileInfo(m.captured(1)).fileName();
        }
        // Order counts: for imagenes-en-linea-por-content-id the body refers to image001.png
        // before firma.gif, and foto.jpg is saved but not referenced.
        EXPECT_EQ(imagenes, e.imagenes);
    }
}
