// Failures that every message of a run meets alike — the database gone, a
// setting the import cannot use, the attachments folder gone — stop the
// import once and count against no message; only a message's own failure
// sets it aside, and even then it is tried again once a day.
#include "ImportacionPrueba.h"
#include "RespuestasPrueba.h"
#include "estado/Estado.h"
#include "estado/FallosImportacion.h"
#include "platform/db/Motores.h"
#include "platform/db/Recordset.h"
#include "reception/CicloRecepcion.h"
#include "reception/Reconexion.h"
#include "reception/ResultadoRecepcion.h"

#include <gtest/gtest.h>

#include <optional>

using namespace reception;
using pruebas::Importacion;

namespace {

const QString Cuenta = QStringLiteral("ventas@tienda.test");

QStringList Lineas(const QString& log, const QString& parte) {
    QStringList r;
    for (const QString& l : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (l.contains(parte)) r << l;
    return r;
}

// A message with one small attachment.
QByteArray ConAdjunto(const QString& asunto) {
    return "From: a@x.test\r\nSubject: " + asunto.toUtf8() +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\ntexto\r\n"
           "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
           "filename=\"a.txt\"\r\n\r\n"
           "datos\r\n--B--\r\n";
}

// Where the link to the server breaks, as the first statement holding the
// text meets it; unattended, the rows go in batches.
struct Corte {
    const char* donde;
    const char* sentencia;
    bool desatendido = false;
};

// Three messages of the account, one with a command, and a cycle to receive them.
class Recepcion : public pruebas::ConBaseDeNegocio {
protected:
    pruebas::VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    pruebas::ServidorSmtp servidor{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};
    pruebas::BuzonPrueba bandeja{dir.filePath(QStringLiteral("correo")), Cuenta};
    CicloRecepcion ciclo{vista};

    void SetUp() override {
        ConBaseDeNegocio::SetUp();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        OlvidarCaidaBase();
        Resultado() = {};
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        GuardarAjustes({.servidorOtro = En(servidor.Puerto())});
        Sql(QStringLiteral(
            "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C001', 'Almacen Central')"));
        Sql(QStringLiteral(
            "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO) VALUES ('C001', '912345678')"));
        Sql(
            QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', "
                           "'ACTUALIZA_OUTLOOK', "
                           "'Ultimo Mes')"));
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
        QDir().mkpath(vista.adjuntos);
        ciclo.EstablecerCarpetaAdjuntos(vista.adjuntos);
        const QDateTime ahora = pruebas::MomentoFijo();
        const QString de = QStringLiteral("marta@tienda.test");
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("uno"), de, QStringLiteral("hola")),
                        ahora.addSecs(-300));
        bandeja.Agregar(
            pruebas::MensajeTexto(QStringLiteral("con orden"), de,
                                  QStringLiteral("el telefono #TELEFONO:almacen# gracias")),
            ahora.addSecs(-200));
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("tres"), de, QStringLiteral("adios")),
                        ahora.addSecs(-100));
    }
    static int Uno(const QString& sql) {
        platform::db::Recordset rs;
        common::Datos().AbrirRecordset(sql, rs);
        return rs.Fields(rs.FieldName(0)).Value().toInt();
    }
    QString Log() const {
        return QString::fromUtf8(pruebas::LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG"))));
    }
    int Respuestas() const {
        int n = 0;
        for (const auto& r : servidor.Recibidos()) n += r.crudo.contains("912345678");
        return n;
    }
};

class BaseQueSeVa : public Recepcion, public ::testing::WithParamInterface<Corte> {};

}  // namespace

// Wherever the link breaks, the import stops with one line for the outage,
// nothing counted against a message, the setting left as it was, the
// command's mark kept; the next reception reconnects and every message is
// stored once, the command answered once.
TEST_P(BaseQueSeVa, NadaCuentaContraLosMensajesYTodoLlegaUnaVez) {
    std::optional<pruebas::SinOperador> sinOperador;
    if (GetParam().desatendido) sinOperador.emplace();
    ConectarNegocio()->cortarEn = QString::fromLatin1(GetParam().sentencia);
    ciclo.Recibir(Cuenta);
    EXPECT_TRUE(BasePerdida());
    if (GetParam().desatendido) {
        // The batch went with the link: no row of it stayed, and the command
        // was not answered for a row that is not there.
        auto otra = platform::db::AbrirConexion({QString(), QStringLiteral("GESTION")});
        platform::db::Recordset rs;
        rs.Open(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV"), *otra);
        EXPECT_EQ(rs.Fields(rs.FieldName(0)).Value().toInt(), 0);
        EXPECT_EQ(Respuestas(), 0);
    }
    EXPECT_TRUE(estado::FallosDeLaCuenta(Cuenta).isEmpty());
    EXPECT_EQ(Resultado().pasados, 0);
    EXPECT_EQ(Resultado().apartados, 0);
    EXPECT_FALSE(MotivoBasePerdida().isEmpty());
    for (const auto& p : prompts->Preguntas()) ADD_FAILURE() << "aviso: " << p.texto.toStdString();
    EXPECT_EQ(Lineas(Log(), QStringLiteral("Se perdió la conexión con la base de datos")).size(), 1)
        << Log().toStdString();

    // Asked again: a new connection, and the rest of the work.
    ciclo.Recibir(Cuenta);
    ciclo.Recibir(Cuenta);
    EXPECT_FALSE(BasePerdida());
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), 3);
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(DISTINCT UIDL) FROM V_MA_EMAILMOV")), 3);
    EXPECT_EQ(Respuestas(), 1);
    EXPECT_TRUE(estado::FallosDeLaCuenta(Cuenta).isEmpty());
    QString aux;
    EXPECT_EQ(common::Cfg(QStringLiteral("ACTUALIZA_OUTLOOK"), aux), QStringLiteral("Ultimo Mes"));
    EXPECT_EQ(Lineas(Log(), QStringLiteral("Se perdió la conexión con la base de datos")).size(), 1)
        << Log().toStdString();
    EXPECT_EQ(Lineas(Log(), QStringLiteral("se ha restablecido")).size(), 1) << Log().toStdString();
    for (const auto& p : prompts->Preguntas()) ADD_FAILURE() << "aviso: " << p.texto.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cortes, BaseQueSeVa,
                         ::testing::Values(Corte{"el periodo", "ACTUALIZA_OUTLOOK"},
                                           Corte{"la hora del servidor", "getDate()"},
                                           Corte{"los ya guardados", "SELECT UIDL FROM"},
                                           Corte{"un mensaje y su conversacion", "SELECT 1 AS GUARDADO"},
                                           Corte{"el alta", "INSERT INTO V_MA_EMAILMOV"},
                                           Corte{"la orden ya guardado", "FROM MA_CUENTAS "},
                                           Corte{"los datos del envio", "ta_usuarios"},
                                           Corte{"el alta sin operador", "INSERT INTO V_MA_EMAILMOV", true},
                                           Corte{"el lote antes de responder", "COMMIT TRANSACTION", true}),
                         [](const ::testing::TestParamInfo<Corte>& i) {
                             return QString::fromUtf8(i.param.donde)
                                 .replace(QLatin1Char(' '), QLatin1Char('_'))
                                 .toStdString();
                         });

// While the server stays away the ticks try less and less often; nothing is
// asked and the log has one line for the outage and one for the return.
TEST_F(Recepcion, LaReconexionEsperaCadaVezMas) {
    Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL, CuentaEmail) VALUES ('anterior', %1)")
            .arg(Literal(Cuenta)));
    ConectarNegocio()->cortarEn = QStringLiteral("GROUP BY CUENTAEMAIL");
    ciclo.Tick();
    ASSERT_TRUE(BasePerdida());
    // A name the embedded engine refuses: every new connection fails.
    common::Datos().SetBaseDeDatos(QStringLiteral("no/valida"));
    QList<int> intentos;
    for (int tic = 1; tic <= 24; ++tic) {
        vista.estados.clear();
        ciclo.Tick();
        if (vista.estados.contains(QStringLiteral("Sin conexión con la base de datos")))
            intentos << tic;
    }
    EXPECT_EQ(intentos, (QList<int>{1, 3, 7, 15, 23}));
    common::Datos().SetBaseDeDatos(QStringLiteral("GESTION"));
    ciclo.Recibir(Cuenta);  // the operator does not wait for the pause
    EXPECT_FALSE(BasePerdida());
    EXPECT_EQ(Uno(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), 4);
    EXPECT_EQ(Lineas(Log(), QStringLiteral("Se perdió la conexión con la base de datos")).size(), 1)
        << Log().toStdString();
    const QStringList vuelta = Lineas(Log(), QStringLiteral("se ha restablecido"));
    ASSERT_EQ(vuelta.size(), 1) << Log().toStdString();
    EXPECT_TRUE(vuelta[0].contains(QStringLiteral("5 intentos fallidos")))
        << vuelta[0].toStdString();
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

// A period the table does not know, for several imports: nothing is tried,
// nothing set aside, one line; corrected, every message is stored.
TEST_F(Importacion, PeriodoDesconocidoNoApartaNada) {
    const pruebas::SinOperador sinOperador;
    Resultado() = {};
    Fila(common::Datos(), QStringLiteral("ACTUALIZA_OUTLOOK"), QStringLiteral("Ultimos 3 Dias"));
    for (int i = 0; i < 3; ++i)
        bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("m%1").arg(i),
                                              QStringLiteral("a@x.test"), QStringLiteral("x")),
                        ahora.addSecs(-60 * (i + 1)));
    for (int i = 0; i < estado::IntentosAntesDeApartar + 1; ++i) Importar();
    EXPECT_TRUE(Filas().isEmpty());
    EXPECT_TRUE(estado::FallosDeLaCuenta(QStringLiteral("ventas@demo.test")).isEmpty());
    EXPECT_EQ(Resultado().pasados, 0);
    EXPECT_EQ(Resultado().abandonadas, estado::IntentosAntesDeApartar + 1);
    EXPECT_EQ(Lineas(Log(), QStringLiteral("ACTUALIZA_OUTLOOK vale \"Ultimos 3 Dias\"")).size(), 1)
        << Log().toStdString();
    QString aux;
    EXPECT_EQ(common::Cfg(QStringLiteral("ACTUALIZA_OUTLOOK"), aux),
              QStringLiteral("Ultimos 3 Dias"));

    common::Datos().EjecutarSQL(QStringLiteral(
        "UPDATE TA_CONFIGURACION SET Valor = 'Ultimos 3 Días' WHERE Clave = 'ACTUALIZA_OUTLOOK'"));
    Importar();
    EXPECT_EQ(Filas().size(), 3);
    EXPECT_EQ(Resultado().apartados, 0);
}

// The attachments folder goes away in the middle of an import: the import
// stops as it would at its start, and no message pays for it.
TEST_F(Importacion, CarpetaDeAdjuntosQueDesapareceNoCuentaContraElMensaje) {
    Resultado() = {};
    for (const char* asunto : {"primero", "segundo"})
        bandeja.Agregar(ConAdjunto(QString::fromLatin1(asunto)),
                        ahora.addSecs(asunto[0] == 'p' ? -120 : -60));
    const QString apartada = vista.adjuntos + QStringLiteral(".fuera");
    vista.alMostrar = [&](const QString& texto) {
        if (texto == QStringLiteral("segundo")) QDir().rename(vista.adjuntos, apartada);
    };
    Importar();
    vista.alMostrar = {};
    QDir().rename(apartada, vista.adjuntos);
    EXPECT_EQ(Filas().size(), 1);
    EXPECT_TRUE(estado::FallosDeLaCuenta(QStringLiteral("ventas@demo.test")).isEmpty());
    EXPECT_EQ(Resultado().pasados, 0);
    EXPECT_EQ(Resultado().abandonadas, 1);
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_TRUE(prompts->Preguntas()[0].texto.startsWith(
        QStringLiteral("La ruta configurada como carpeta de adjuntos")));

    Importar();
    EXPECT_EQ(Filas().size(), 2);
}

// A message set aside is tried again on its own a day after its last
// failure; one set aside by an older version (no time) at once.
TEST_F(Importacion, UnApartadoSeIntentaDeNuevoCadaDia) {
    const pruebas::SinOperador sinOperador;
    const QString cuenta = QStringLiteral("ventas@demo.test");
    bandeja.Agregar(ConAdjunto(QStringLiteral("malo")), ahora.addSecs(-120));
    bandeja.Agregar(pruebas::MensajeTexto(QStringLiteral("viejo"), QStringLiteral("a@x.test"),
                                          QStringLiteral("x")),
                    ahora.addSecs(-60));
    QMap<QString, QString> ids;
    for (const platform::mail::Elemento& e : bandeja.Items()) ids.insert(e.Subject(), e.EntryID());
    // "malo" cannot be saved: a file stands where its folder goes. "viejo" was
    // set aside by a version that kept no time.
    const QString carpetaMalo = vista.adjuntos + QLatin1Char('/') + ids[QStringLiteral("malo")];
    pruebas::EscribirArchivo(carpetaMalo, "no es una carpeta");
    estado::Ejecutar(
        "INSERT INTO fallos_importacion (cuenta, entrada, intentos) VALUES (?1, ?2, ?3)",
        {cuenta, ids[QStringLiteral("viejo")], estado::IntentosAntesDeApartar});

    const auto importarA = [&](int horas) {
        common::EstablecerReloj([horas] { return pruebas::MomentoFijo().addSecs(horas * 3600); });
        Resultado() = {};
        Importar();
    };
    for (int i = 0; i < estado::IntentosAntesDeApartar; ++i) importarA(0);
    EXPECT_EQ(Filas().size(), 1);  // "viejo", at once
    importarA(23);
    EXPECT_EQ(Resultado().apartados, 1);
    EXPECT_EQ(Resultado().pasados, 0);
    importarA(25);  // its day: tried, fails again, set aside for another day
    EXPECT_EQ(Resultado().pasados, 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("intento diario de un mensaje apartado")))
        << Log().toStdString();
    importarA(26);
    EXPECT_EQ(Resultado().apartados, 1);

    QFile::remove(carpetaMalo);
    importarA(50);
    EXPECT_EQ(Filas().size(), 2);
    EXPECT_TRUE(estado::FallosDeLaCuenta(cuenta).isEmpty());
}
