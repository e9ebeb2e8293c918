// One message, one identity: a fresh copy of the inbox with other file names
// (a synchroniser that lost its state, another workstation's), rows stored by
// an earlier version under the file names, and a row deleted after its reply
// never store a message twice nor answer it twice.
#include "ApoyoPruebas.h"
#include "BuzonPrueba.h"
#include "RespuestasPrueba.h"
#include "reception/LeerOutlook.h"

using namespace reception;

namespace {

const QString Cuenta = QStringLiteral("ventas@tienda.test");
constexpr int Mensajes = 6;  // every third asks for a reply

class CopiasDelBuzon : public pruebas::ConBaseDeNegocio {
protected:
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::ServidorSmtp servidor{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};
    std::unique_ptr<pruebas::BuzonPrueba> bandeja;
    int copias = 0;

    void SetUp() override {
        ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C001', 'Almacen Central')"));
        Sql(QStringLiteral("INSERT INTO MA_CUENTASADIC (codigo, TELEFONO) VALUES ('C001', '912345678')"));
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
        QDir().mkpath(vista.adjuntos);
        vista.cuentas = Cuenta;
    }

    static QByteArray Original(int i) {
        return "Received: from mx.cliente.test by imap.tienda.test; id " + QByteArray::number(i) + "\r\n" +
               pruebas::MensajeTexto(QStringLiteral("consulta %1").arg(i), QStringLiteral("luis@tienda.test"),
                                     i % 3 == 0 ? QStringLiteral("el telefono #TELEFONO:almacen#")
                                                : QStringLiteral("sin orden"));
    }
    // The inbox as a synchroniser writes it afresh: its own file names, and
    // from the second copy on mbsync's form of each message.
    void Sincronizar() {
        if (bandeja) QDir(bandeja->Bandeja()).removeRecursively();
        bandeja = std::make_unique<pruebas::BuzonPrueba>(dir.filePath(QStringLiteral("correo")), Cuenta);
        ++copias;
        for (int i = 0; i < Mensajes; ++i) {
            const QByteArray tuid = "T" + QByteArray::number(copias) + "x" + QByteArray::number(i);
            bandeja->Agregar(copias == 1 ? Original(i) : pruebas::CopiaSincronizada(Original(i), tuid),
                             pruebas::MomentoFijo().addSecs(-600 + i),
                             QStringLiteral("%1_%2.puesto").arg(copias).arg(i));
        }
    }
    void Importar() {
        QString fd, fh;
        LeerOutlook(vista, Cuenta, vista.adjuntos, fd, fh);
        for (const auto& p : prompts->Preguntas()) ADD_FAILURE() << "aviso: " << p.texto.toStdString();
        prompts->Limpiar();
    }
    static int Filas() {
        platform::db::Recordset rs;
        common::Datos().AbrirRecordset(QStringLiteral("SELECT COUNT(*) AS n FROM V_MA_EMAILMOV"), rs);
        return rs.Fields(QStringLiteral("n")).Value().toInt();
    }
    QString Log() const { return QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG")))); }
};

}  // namespace

TEST_F(CopiasDelBuzon, UnaCopiaNuevaNoGuardaNiRespondeNada) {
    Sincronizar();
    Importar();
    ASSERT_EQ(Filas(), Mensajes);
    ASSERT_EQ(servidor.Recibidos().size(), Mensajes / 3);
    for (int copia = 0; copia < 2; ++copia) {
        SCOPED_TRACE(copia);
        Sincronizar();
        Importar();
        EXPECT_EQ(Filas(), Mensajes);
        EXPECT_EQ(servidor.Recibidos().size(), Mensajes / 3);
    }
}

// Rows an earlier version stored under the file names: nothing is stored
// again nor answered, and a fresh copy of the inbox afterwards is still known.
TEST_F(CopiasDelBuzon, FilasDeUnaVersionAnteriorSiguenConocidas) {
    Sincronizar();
    for (const platform::mail::Elemento& e : bandeja->Items())
        Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL, CuentaEmail, ASUNTO) VALUES (%1, %2, 'anterior')")
                .arg(Literal(e.EntradaArchivo()), Literal(Cuenta)));
    for (int copia = 0; copia < 3; ++copia) {
        SCOPED_TRACE(copia);
        if (copia == 2) Sincronizar();
        Importar();
        EXPECT_EQ(Filas(), Mensajes);
        EXPECT_TRUE(servidor.Recibidos().isEmpty());
    }
}

// A reply goes once per message from a workstation: its row deleted (or
// another database), the message is stored again but not answered again.
TEST_F(CopiasDelBuzon, UnMensajeRespondidoNoSeRespondeOtraVez) {
    Sincronizar();
    Importar();
    ASSERT_EQ(servidor.Recibidos().size(), Mensajes / 3);
    Sql(QStringLiteral("DELETE FROM V_MA_EMAILMOV"));
    Sincronizar();
    Importar();
    EXPECT_EQ(Filas(), Mensajes);
    EXPECT_EQ(servidor.Recibidos().size(), Mensajes / 3);
    EXPECT_EQ(Log().count(QStringLiteral("este puesto ya respondió al mensaje")), Mensajes / 3) << Log().toStdString();
}
