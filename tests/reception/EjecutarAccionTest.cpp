#include "reception/EjecutarAccion.h"
#include "RespuestasPrueba.h"
#include "ConexionPrueba.h"
#include "common/Configuracion.h"
#include "platform/db/Motores.h"

#include <QJsonArray>

using namespace reception;

namespace {

const QString Cliente = QStringLiteral("cliente@x.test");

// The parser ends the text with a line break; a trailing blank is the body's own.
QString SinFinDeLinea(QString texto) {
    while (texto.endsWith(QLatin1Char('\n')) || texto.endsWith(QLatin1Char('\r'))) texto.chop(1);
    return texto;
}

class Comandos : public pruebas::ConBaseDeNegocio {
protected:
    pruebas::ServidorSmtp servidor{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};

    void SetUp() override {
        pruebas::ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        // One customer asks for everything here: the hourly limits are tested elsewhere.
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        for (const char* limite : {"EMAIL_RESPUESTAS_HORA", "EMAIL_RESPUESTAS_HORA_DOMINIO"})
            common::GrabaDfg(QString::fromLatin1(limite), QStringLiteral("1000"), QString(), false,
                             QStringLiteral("DATOS"), true);
        Sql(QStringLiteral(
            "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C001', 'Almacen Central'), "
            "('C002', 'Ferretería López'), ('C003', 'O''Brien Hnos'), ('C004', 'Proveedor gmail.com'), "
            "('C005', 'Tienda sin telefono'), ('C006', 'HERMANOS <LOPEZ> & CIA')"));
        Sql(QStringLiteral(
            "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) VALUES "
            "('C001', '912345678', 'almacen@cliente.test'), ('C002', '934444444', 'lopez@cliente.test'), "
            "('C003', '915550000', 'obrien@cliente.test'), ('C004', '900000004', 'prov@gmail.com'), "
            "('C005', NULL, 'tienda@cliente.test'), ('C006', '955<1>&2', 'hl@cliente.test')"));
    }

    // The bodies of the replies that reached the server from now on.
    QStringList Respuestas(const QString& mensaje) {
        const auto antes = servidor.Recibidos().size();
        EjecutarAccion(vista, Cliente, mensaje);
        QStringList cuerpos;
        const auto recibidos = servidor.Recibidos();
        for (auto i = antes; i < recibidos.size(); ++i)
            cuerpos << SinFinDeLinea(recibidos[i].sobre[u"cuerpo"].toString());
        return cuerpos;
    }
};

}  // namespace

TEST_F(Comandos, TelefonoEnMinusculasRespondeAlRemitente) {
    EjecutarAccion(vista, Cliente, QStringLiteral("Buenos días\r\n#telefono:almacen#\r\nGracias"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    const auto recibidos = servidor.Recibidos();
    ASSERT_EQ(recibidos.size(), 1);
    const QJsonObject m = recibidos[0].sobre;
    EXPECT_EQ(m[u"rcpt_tos"].toArray(), QJsonArray{Cliente});
    EXPECT_EQ(m[u"to"].toString(), Cliente);
    EXPECT_EQ(m[u"mail_from"].toString(), QStringLiteral("ana@empresa.test"));
    EXPECT_EQ(m[u"from_nombre"].toString(), QStringLiteral("Ana Pérez"));
    EXPECT_EQ(m[u"subject"].toString(), QStringLiteral("RESPUESTA AUTOMATICA"));
    EXPECT_EQ(m[u"auto_submitted"].toString(), QStringLiteral("auto-replied"));
    EXPECT_EQ(SinFinDeLinea(m[u"cuerpo"].toString()), QStringLiteral("Telefono de Almacen Central : 912345678"));
}

TEST_F(Comandos, CadaComandoDaSuRespuestaONinguna) {
    struct Caso {
        QString mensaje;
        QString respuesta;  // empty: nothing is sent
    };
    const Caso casos[] = {
        {QStringLiteral("#MAIL:Almacen#"), QStringLiteral("Mail de Almacen Central : almacen@cliente.test")},
        {QStringLiteral("#CUENTACORRIENTE:Almacen#"), {}},
        {QStringLiteral("#x#"), {}},  // no keyword: asks for nothing
        // A command starts with its word: one found inside other text is not one.
        {QStringLiteral("Escriba a #gmail.com# hoy"), {}},
        {QStringLiteral("#MAIL:gmail.com#"), QStringLiteral("Mail de Proveedor gmail.com : prov@gmail.com")},
        {QStringLiteral("#MAIL:tienda sin telefono#"), QStringLiteral("Mail de Tienda sin telefono : tienda@cliente.test")},
        {QStringLiteral("# \r\n telefono:almacen#"), QStringLiteral("Telefono de Almacen Central : 912345678")},
        // Pairs that hold no command are passed over; the next "#" may open one.
        {QStringLiteral("pedido #4411 urgente #TELEFONO:almacen# gracias"),
         QStringLiteral("Telefono de Almacen Central : 912345678")},
        {QStringLiteral("#x# #MAIL:almacen#"), QStringLiteral("Mail de Almacen Central : almacen@cliente.test")},
        // A value across a line break, or after a no-break space, is read with blanks.
        {QStringLiteral("#TELEFONO:almacen \r\ncentral#"), QStringLiteral("Telefono de Almacen Central : 912345678")},
        {QStringLiteral("#TELEFONO:\u00a0almacen#"), QStringLiteral("Telefono de Almacen Central : 912345678")},
        // Values go into an HTML reply escaped.
        {QStringLiteral("#TELEFONO:hermanos#"), QStringLiteral("Telefono de HERMANOS &lt;LOPEZ&gt; &amp; CIA : 955&lt;1&gt;&amp;2")},
        {QStringLiteral("#TELEFONO:C002#"), QStringLiteral("Telefono de  : 934444444")},
        {QStringLiteral("#TELEFONO Almacen#"), {}},
        {QStringLiteral("#TELEFONO:Tienda#"), QStringLiteral("Telefono de Tienda sin telefono : ")},
        {QStringLiteral("#TELEFONO:Almacen# y luego #MAIL:Almacen#"),
         QStringLiteral("Telefono de Almacen Central : 912345678")},
        // A colour value before the command no longer hides it.
        {QStringLiteral("<p style=\"color:#ff0000\">#TELEFONO:Almacen#</p>"),
         QStringLiteral("Telefono de Almacen Central : 912345678")},
        {QStringLiteral("#TELEFONO:Ferreteria#"), QStringLiteral("Telefono de Ferretería López : 934444444")},
        // Not commands at all.
        {QStringLiteral("pedido #123 urgente"), {}},
        {QStringLiteral("#solo al principio"), {}},
        {QStringLiteral("##"), {}},
        {QStringLiteral("sin almohadillas"), {}},
        // Apostrophes and wildcards stay values, never SQL text.
        {QStringLiteral("#telefono: o'brien #"), QStringLiteral("Telefono de O'Brien Hnos : 915550000")},
        {QStringLiteral("#TELEFONO:Alm%Cen#"), {}},
        {QStringLiteral("#TELEFONO:x' OR '1'='1#"), {}},
        {QStringLiteral("#MAIL:'; DELETE FROM MA_CUENTAS; --#"), {}},
        {QStringLiteral("#MAIL:C001'; DELETE FROM MA_CUENTASADIC; --#"), {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        QStringList respuestas;
        EXPECT_NO_THROW(respuestas = Respuestas(c.mensaje));
        EXPECT_EQ(respuestas, c.respuesta.isNull() ? QStringList() : QStringList{c.respuesta});
        // The import marks a message only when it may be answered: never one short.
        // The mark keeps the command alone, which is read as the whole text was.
        if (!c.respuesta.isNull()) {
            EXPECT_TRUE(PideRespuesta(c.mensaje));
            EXPECT_TRUE(PideRespuesta(TextoDelComando(c.mensaje)));
            EXPECT_EQ(TextoDelComando(TextoDelComando(c.mensaje)), TextoDelComando(c.mensaje));
        }
    }
    // Nor marks those that ask nothing: each mark is a write to the state file.
    for (const char* nada : {"#CUENTACORRIENTE:Almacen#", "#x#", "#TELEFONO:#", "#MAIL:   #", "pedido #123 urgente",
                             "<p style=\"color:#ff0000\">hola</p><p style=\"color:#00ff00\">", "sin almohadillas"})
        EXPECT_FALSE(PideRespuesta(QString::fromUtf8(nada))) << nada;
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    EXPECT_EQ(Respuestas(QStringLiteral("#TELEFONO:Almacen#")),
              QStringList{QStringLiteral("Telefono de Almacen Central : 912345678")});
    EXPECT_EQ(Respuestas(QStringLiteral("#MAIL:O'Brien#")),
              QStringList{QStringLiteral("Mail de O'Brien Hnos : obrien@cliente.test")});
}

// What SQL Server would receive: both look-ups with the value bound, the
// pattern's wildcards escaped, so the value is found as it was written.
TEST_F(Comandos, SqlServerRecibeElValorComoParametro) {
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C007', N'50% Ж_[x]! d''Or')"));
    Sql(QStringLiteral("INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) VALUES ('C007', '777', 'z@cliente.test')"));
    auto grabadora = std::make_unique<pruebas::ConexionPrueba>(
        platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")}));
    const pruebas::ConexionPrueba& grabada = *grabadora;
    common::Datos().EstablecerConexion(std::move(grabadora));
    EXPECT_EQ(Respuestas(QStringLiteral("#TELEFONO:50% Ж_[x]! d'Or#")),
              QStringList{QStringLiteral("Telefono de 50% Ж_[x]! d'Or : 777")});
    QStringList consultas;
    QList<QList<platform::db::Valor>> valores;
    for (qsizetype k = 0; k < grabada.consultas.size(); ++k)
        if (grabada.consultas[k].contains(QStringLiteral("MA_CUENTAS"))) {
            consultas << grabada.consultas[k];
            valores << grabada.valoresConsultas[k];
        }
    EXPECT_EQ(consultas, (QStringList{QStringLiteral("SELECT * FROM MA_CUENTAS WHERE DESCRIPCION LIKE ? ESCAPE '!'"),
                                      QStringLiteral("SELECT * FROM MA_CUENTASADIC WHERE codigo = ?")}));
    EXPECT_EQ(valores, (QList<QList<platform::db::Valor>>{{QStringLiteral("%50!% Ж!_![x]!! d'Or%")},
                                                          {QStringLiteral("C007")}}));
}

TEST_F(Comandos, UnFalloDeLaConsultaLlegaAlLlamador) {
    Sql(QStringLiteral("DROP TABLE MA_CUENTASADIC"));
    EXPECT_THROW(EjecutarAccion(vista, Cliente, QStringLiteral("#TELEFONO:Almacen#")),
                 platform::runtime::ErrorSistema);
    EXPECT_TRUE(servidor.Recibidos().isEmpty());
}

// A sender that is no mailbox gets no reply and no prompt: one line in the log.
TEST_F(Comandos, RemitenteQueNoEsUnaDireccionNoSeResponde) {
    const QString remitentes[] = {QString(), QStringLiteral("   "), QStringLiteral("Juan Pérez"),
                                  QStringLiteral("juan@"), QStringLiteral("@x.test"), QStringLiteral("a@b@x.test"),
                                  QStringLiteral("a@x.test, b@x.test"), QStringLiteral("<>")};
    const QString log = EnTemporal(QStringLiteral("CVERR.LOG"));
    for (const QString& remitente : remitentes) {
        SCOPED_TRACE(remitente.toStdString());
        QFile::remove(log);
        EXPECT_NO_THROW(EjecutarAccion(vista, remitente, QStringLiteral("#TELEFONO:Almacen#")));
        const QStringList lineas =
            QString::fromUtf8(pruebas::LeerArchivo(log)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lineas.size(), 1);
        EXPECT_TRUE(lineas[0].contains(QStringLiteral("Aviso: EjecutarAccion Mensaje "))) << lineas[0].toStdString();
        EXPECT_TRUE(lineas[0].contains(QStringLiteral("no es una dirección de correo"))) << lineas[0].toStdString();
    }
    EXPECT_TRUE(servidor.Recibidos().isEmpty());
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
    // Nothing to answer: nothing logged either.
    QFile::remove(log);
    EjecutarAccion(vista, QString(), QStringLiteral("sin comandos"));
    EXPECT_FALSE(QFile::exists(log));
}
