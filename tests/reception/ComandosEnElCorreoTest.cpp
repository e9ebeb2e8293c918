// Commands as customers' mail programs write them, through a real import and
// the local SMTP server: found in the message's text, whatever its markup.
#include "BuzonPrueba.h"
#include "RespuestasPrueba.h"
#include "common/Configuracion.h"
#include "platform/db/Recordset.h"
#include "reception/LeerOutlook.h"

#include <QJsonArray>

using namespace reception;

namespace {

// The inbox account the messages are addressed to; it is also the account LeerOutlook reads and
// the only entry of vista.cuentas.
const QString Cuenta = QStringLiteral("ventas@tienda.test");

// Builds one plain-text MIME part; formato is appended to the Content-Type line, so ";
// format=flowed" gives "text/plain; charset=utf-8; format=flowed", and the default empty string
// adds nothing.
QByteArray Texto(const char* cuerpo, const char* formato = "") {
    return QByteArray("Content-Type: text/plain; charset=utf-8") + formato +
           "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + cuerpo + "\r\n";
}
// Builds one HTML MIME part with 8bit encoding; unlike Texto it takes no extra Content-Type
// parameters.
QByteArray Html(const char* cuerpo) {
    return QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n") +
           cuerpo + "\r\n";
}
// Both forms of one message, as Outlook and Gmail send them.
QByteArray Alternativa(const char* texto, const char* html) {
    // Texto and Html each end in CRLF, so every "--lim" delimiter and the closing "--lim--" start
    // on a line of their own.
    return "Content-Type: multipart/alternative; boundary=\"lim\"\r\n\r\n--lim\r\n" + Texto(texto) +
           "--lim\r\n" + Html(html) + "--lim--\r\n";
}

// Fixture with a business database, an SMTP server that receives the replies, and a test mailbox
// in the temporary folder's "correo" subfolder.
class ComandosEnElCorreo : public pruebas::ConBaseDeNegocio {
protected:
    // Points RECEPCION_CORREO at the same folder bandeja fills, so the import reads these
    // messages.
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    // SetUp stores this server's port in the settings, so any reply the import sends arrives here.
    pruebas::ServidorSmtp servidor{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};
    pruebas::BuzonPrueba bandeja{dir.filePath(QStringLiteral("correo")), Cuenta};

    // The base SetUp runs first; the server check then ends the test before settings and rows that
    // depend on a running server are written.
    void SetUp() override {
        ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        // The configuration table is named before GuardarAjustes saves the settings into it.
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        // Three customers; each case's command value (almacen, telefonos y redes, ferreteria) has
        // to single out one of them, and the expected replies quote these descriptions.
        Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C001', 'Almacen Central'), "
                           "('C002', 'Telefonos y Redes SL'), ('C003', 'Ferretería López')"));
        // The phone and mail of each customer; the replies expected in casos carry these values.
        Sql(QStringLiteral("INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) VALUES "
                           "('C001', '912345678', 'almacen@cliente.test'), ('C002', '933000000', 'info@tyr.test'), "
                           "('C003', '934444444', 'lopez@cliente.test')"));
        // The attachments folder exists before the import, and vista.cuentas holds only the test
        // account.
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
        QDir().mkpath(vista.adjuntos);
        vista.cuentas = Cuenta;
    }
};

}  // namespace

// Each customer writes from an address of the company's domain of their own,
// so no hourly limit stands between a case and its reply.
TEST_F(ComandosEnElCorreo, CadaCuerpoDaSuRespuestaONinguna) {
    // The reply expected for every #TELEFONO:almacen# case.
    const QString telefono = QStringLiteral("Telefono de Almacen Central : 912345678");
    // Each case holds a label for the trace, the MIME parts that follow the common headers, and
    // the one reply expected.
    const struct {
        const char* caso;
        QByteArray partes;  // Content-Type onwards
        QString respuesta;  // null: none
    } casos[] = {
        {"Outlook: estilo con # antes, y parte de texto",
         Alternativa("Buenos días,\r\n\r\n#TELEFONO:almacen#\r\n\r\nUn saludo",
                     "<html><head><style>a:link{color:#0563C1}</style></head><body>"
                     "<p class=MsoNormal>Buenos días,<o:p></o:p></p>"
                     "<p class=MsoNormal>#TELEFONO:almacen#<o:p></o:p></p></body></html>"),
         telefono},
        {"Outlook: estilo con # antes, solo HTML",
         Html("<html><head><style><!-- a:link{color:#0563C1} --></style></head><body>"
              "<p class=MsoNormal>#TELEFONO:almacen#<o:p></o:p></p></body></html>"),
         telefono},
        {"entidad con # antes", Html("<p>Informaci&#243;n: #TELEFONO:almacen#</p>"), telefono},
        {"marca de ortografía en el valor", Html("<p class=MsoNormal>#TELEFONO:<span class=SpellE>almacen</span>#</p>"),
         telefono},
        {"espacio duro tras los dos puntos", Html("<p>#TELEFONO:&nbsp;almacen#</p>"), telefono},
        {"color antes, solo HTML", Html("<p style=\"color:#ff0000\">Urgente</p><p>#TELEFONO:almacen#</p>"), telefono},
        {"Gmail: div dir=ltr, solo HTML",
         Html("<div dir=\"ltr\"><div>Hola,</div><div>#MAIL:almacen#</div><div><br></div></div>"),
         QStringLiteral("Mail de Almacen Central : almacen@cliente.test")},
        {"Gmail: div dir=ltr, con texto",
         Alternativa("Hola,\r\n#MAIL:almacen#\r\n", "<div dir=\"ltr\">Hola,<div>#MAIL:almacen#</div></div>"),
         QStringLiteral("Mail de Almacen Central : almacen@cliente.test")},
        {"pedido #4411 antes", Texto("Sobre el pedido #4411 del lunes.\r\n#TELEFONO:almacen#\r\nGracias"), telefono},
        {"línea partida", Texto("Necesito el teléfono de #TELEFONO:almacen \r\ncentral# por favor", "; format=flowed"),
         telefono},
        {"línea partida en HTML", Html("<p>#TELEFONO:almacen<br>\r\ncentral#</p>"), telefono},
        {"MAIL con la palabra telefonos", Texto("#MAIL:telefonos y redes#"),
         QStringLiteral("Mail de Telefonos y Redes SL : info@tyr.test")},
        {"respuesta que cita una orden anterior",
         Texto("#MAIL:ferreteria#\r\n\r\nEl lun, 3 jun 2024, Ana escribió:\r\n> #TELEFONO:almacen#\r\n> Gracias"),
         QStringLiteral("Mail de Ferretería López : lopez@cliente.test")},
        {"referencias sin orden", Texto("Referencias #4411 y #4412, sin más."), {}},
        {"texto sin orden y HTML con ella", Alternativa("Hola", "<p>#TELEFONO:almacen#</p>"), {}},
    };

    int n = 0;
    for (const auto& c : casos) {
        ++n;
        // Arrival times step one second apart: case 1 at 2999 seconds before the fixed moment,
        // case 2 at 2998, keeping the cases in their order.
        bandeja.Agregar("From: caso" + QByteArray::number(n) + "@tienda.test\r\nTo: " + Cuenta.toUtf8() +
                            "\r\nSubject: caso " + QByteArray::number(n) + "\r\nMessage-ID: <caso" +
                            QByteArray::number(n) + "@prueba>\r\nMIME-Version: 1.0\r\n" + c.partes,
                        pruebas::MomentoFijo().addSecs(-3000 + n));
    }
    // fd and fh are only filled by LeerOutlook; nothing here checks them.
    QString fd, fh;
    LeerOutlook(vista, Cuenta, vista.adjuntos, fd, fh);
    // Any prompt the import raised fails the test and shows its text.
    for (const auto& p : prompts->Preguntas()) ADD_FAILURE() << "aviso: " << p.texto.toStdString();

    // Every received message lists its recipients in rcpt_tos, and its trimmed body is appended
    // under each one, so two replies to one case would give a list of two.
    QHash<QString, QStringList> respuestas;  // by recipient
    for (const auto& r : servidor.Recibidos())
        for (const auto& d : r.sobre[u"rcpt_tos"].toArray())
            respuestas[d.toString()] << r.sobre[u"cuerpo"].toString().trimmed();
    // Reads every stored row; each case has its own subject, so no row overwrites another in
    // mensajes.
    platform::db::Recordset rs;
    common::Datos().AbrirRecordset(QStringLiteral("SELECT ASUNTO, STATUS, MENSAJE FROM V_MA_EMAILMOV"), rs);
    QHash<QString, QString> mensajes;  // by subject
    for (; !rs.Eof(); rs.MoveNext())
        mensajes[rs.Fields(QStringLiteral("ASUNTO")).Value().toString()] =
            rs.Fields(QStringLiteral("MENSAJE")).Value().toString();

    // The second pass numbers the cases exactly as the first did, so n names the same sender and
    // subject.
    n = 0;
    for (const auto& c : casos) {
        ++n;
        SCOPED_TRACE(c.caso);
        // A missing recipient gives an empty list from value(), which is what a null expected
        // reply demands: no reply at all.
        EXPECT_EQ(respuestas.value(QStringLiteral("caso%1@tienda.test").arg(n)),
                  c.respuesta.isNull() ? QStringList() : QStringList{c.respuesta});
        // Stored as always: an HTML body keeps its markup.
        const QString guardado = mensajes.value(QStringLiteral("caso %1").arg(n));
        // Every case is stored, those without a reply included.
        EXPECT_FALSE(guardado.isEmpty());
        // The multipart/alternative cases contain "text/html" too, so they are also checked for
        // markup.
        if (c.partes.contains("text/html")) {
            EXPECT_TRUE(guardado.contains(u'<')) << guardado.toStdString();
        }
    }
}
