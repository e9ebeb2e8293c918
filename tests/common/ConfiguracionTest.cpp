/*
 * Exercises the configuration readers Cfg and CfgCV, the writers GrabaDfg and GrabaCfgCV, and the
 * AjustesPrecargados batch read against a connected test base. Each test seeds TA_CONFIGURACION
 * rows with Fila or raw SQL and sometimes sets TablaConfiguracion() by hand, since it starts
 * empty. It then calls the routine under test. Checks cover the returned text, the aux
 * out-parameter, the last SQL recorded in negocio->sentencias, the operator dialogs captured by
 * prompts, and the rows left in the main or statistics base.
 */
#include "common/Configuracion.h"
#include "BasePrueba.h"

using namespace common;

namespace {
class Configuracion : public pruebas::BaseConectada {
protected:
    // Reads every row stored under clave and expects exactly one; QList::value(0) gives an empty
    // map when none came back, so later field reads yield null QVariants instead of failing.
    QVariantMap Unica(components::AccesoDatos& datos, const QString& clave) {
        const auto filas = Filas(datos, QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE Clave = '%1'").arg(clave));
        EXPECT_EQ(filas.size(), 1) << clave.toStdString();
        return filas.value(0);
    }
};
}  // namespace

TEST_F(Configuracion, LeeValorYAuxiliar) {
    Fila(Datos(), QStringLiteral("EMAIL_CARPETAADJUNTOS"), QStringLiteral(" /srv/adjuntos "), QStringLiteral("extra"));
    QString aux = QStringLiteral("antes");
    // The key is trimmed before the lookup, as the recorded SQL shows, but the value comes back
    // with its blanks kept, and aux is overwritten with the stored auxiliary text.
    EXPECT_EQ(Cfg(QStringLiteral("  EMAIL_CARPETAADJUNTOS "), aux), QStringLiteral(" /srv/adjuntos "));
    EXPECT_EQ(aux, QStringLiteral("extra"));
    // The table name starts empty, so this read is what filled it in.
    EXPECT_EQ(TablaConfiguracion(), QStringLiteral("TA_CONFIGURACION"));
    EXPECT_EQ(negocio->sentencias.last(),
              QStringLiteral("SELECT VALOR, valoraux FROM TA_CONFIGURACION with(nolock)  WHERE CLAVE = "
                             "'EMAIL_CARPETAADJUNTOS'"));
}

// A start-up reads its settings in one query: each answers as Cfg would,
// one written meanwhile is read again, and a query that fails leaves each
// setting to be read on its own.
TEST_F(Configuracion, PrecargadosEnUnaConsulta) {
    Fila(Datos(), QStringLiteral("TituloClientes"), QStringLiteral(" Socios "), QStringLiteral("aux"));
    Datos().EjecutarSQL(QStringLiteral("INSERT INTO TA_CONFIGURACION (Clave) VALUES ('VACIA')"));
    // Two passes: in the first the batched query answers; in the second it throws, and every Cfg
    // below must still give the same results by falling back to a query of its own.
    for (const bool falla : {false, true}) {
        SCOPED_TRACE(falla);
        // Only the batched statement, recognised by its " IN (" list, is made to fail; any other
        // statement is left to the base.
        negocio->sustituto = [falla](const QString& sql) -> std::unique_ptr<platform::db::Cursor> {
            if (falla && sql.contains(QStringLiteral(" IN (")))
                platform::runtime::Lanzar(platform::runtime::Err::ErrorBaseDatos, QStringLiteral("caída de prueba"));
            return nullptr;
        };
        const qsizetype antes = negocio->sentencias.size();
        // The preload is given "tituloclientes" in lower case, yet Cfg("TituloClientes") is still
        // served from it.
        const AjustesPrecargados precarga({QStringLiteral("tituloclientes"), QStringLiteral("VACIA"),
                                           QStringLiteral("NO_ESTA"), QStringLiteral("THEME")});
        QString aux;
        EXPECT_EQ(Cfg(QStringLiteral("TituloClientes"), aux), QStringLiteral(" Socios "));
        EXPECT_EQ(aux, QStringLiteral("aux"));
        // A row whose Valor is null reads as an empty string, while a key with no row at all reads
        // as a single blank and clears aux.
        EXPECT_EQ(Cfg(QStringLiteral("VACIA"), aux), QString());
        EXPECT_EQ(Cfg(QStringLiteral("NO_ESTA"), aux), QStringLiteral(" "));
        EXPECT_EQ(aux, QString());
        EXPECT_EQ(Cfg(QStringLiteral("THEME"), aux), QStringLiteral("1"));
        // Worked count: with the batch working, the one IN query covers all four keys, the absent
        // ones included, so 1 statement. With it failing, it is the failed IN query plus one query
        // per key, so 1 + 4 = 5.
        EXPECT_EQ(negocio->sentencias.size() - antes, falla ? 5 : 1);
        // A write made while the preload is alive must not be hidden by it: the next Cfg returns
        // the new value, trimmed to "Clientes" by the write.
        GrabaDfg(QStringLiteral("TituloClientes"), QStringLiteral(" Clientes "), QString(), false,
                 QStringLiteral("DATOS"), true);
        EXPECT_EQ(Cfg(QStringLiteral("TituloClientes"), aux), QStringLiteral("Clientes"));
        // Puts the original value back, so the second pass starts from the same row as the first.
        GrabaDfg(QStringLiteral("TituloClientes"), QStringLiteral(" Socios "), QString(), false,
                 QStringLiteral("DATOS"), false);
    }
    // The failing batch query is absorbed silently; no operator dialog appears in either pass.
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Configuracion, ClaveQueNoEstaDaUnBlanco) {
    QString aux = QStringLiteral("antes");
    // A missing key gives " " rather than an empty string, and aux is cleared even though it held
    // text.
    EXPECT_EQ(Cfg(QStringLiteral("NO_ESTA"), aux), QStringLiteral(" "));
    EXPECT_EQ(aux, QString());
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Configuracion, ValorNuloDaTextoVacio) {
    Datos().EjecutarSQL(QStringLiteral("INSERT INTO TA_CONFIGURACION (Clave) VALUES ('VACIA')"));
    QString aux = QStringLiteral("antes");
    // Only Clave was inserted, so Valor and ValorAux are null; both come back as empty strings.
    EXPECT_EQ(Cfg(QStringLiteral("VACIA"), aux), QString());
    EXPECT_EQ(aux, QString());
}

TEST_F(Configuracion, ThemeVacioOFaltanteDaUno) {
    QString aux;
    // THEME falls back to "1" when it has no row, whatever the case of the key.
    EXPECT_EQ(Cfg(QStringLiteral("THEME"), aux), QStringLiteral("1"));
    EXPECT_EQ(Cfg(QStringLiteral("theme"), aux), QStringLiteral("1"));
    Fila(Datos(), QStringLiteral("THEME"), QStringLiteral("  "));
    // A stored THEME that is only blanks also falls back to "1".
    EXPECT_EQ(Cfg(QStringLiteral("Theme"), aux), QStringLiteral("1"));
    EXPECT_EQ(Cfg(QStringLiteral(" THEME"), aux), QStringLiteral("  "));  // only the key as given counts
    // Once the stored value is not blank it wins over the fallback.
    Datos().EjecutarSQL(QStringLiteral("UPDATE TA_CONFIGURACION SET Valor = '3' WHERE Clave = 'THEME'"));
    EXPECT_EQ(Cfg(QStringLiteral("THEME"), aux), QStringLiteral("3"));
}

TEST_F(Configuracion, ClavesDeFechaVanEnMayusculas) {
    // The table name is set in lower case, yet the statements below come out fully upper-cased,
    // table, hints and key alike, unlike the mixed-case statement of a plain key.
    TablaConfiguracion() = QStringLiteral("ta_configuracion");
    Fila(Datos(), QStringLiteral("[FECHA DESDE]"), QStringLiteral("01/01/2026"));
    QString aux;
    EXPECT_EQ(Cfg(QStringLiteral("[fecha desde]"), aux), QStringLiteral("01/01/2026"));
    EXPECT_EQ(negocio->sentencias.last(),
              QStringLiteral("SELECT VALOR, VALORAUX FROM TA_CONFIGURACION WITH(NOLOCK)  WHERE CLAVE = "
                             "'[FECHA DESDE]'"));
    // A mixed-case date key is upper-cased the same way before it is quoted into the statement.
    Cfg(QStringLiteral("[Fecha Hasta]"), aux);
    EXPECT_EQ(negocio->sentencias.last(),
              QStringLiteral("SELECT VALOR, VALORAUX FROM TA_CONFIGURACION WITH(NOLOCK)  WHERE CLAVE = "
                             "'[FECHA HASTA]'"));
}

TEST_F(Configuracion, SinConexionDevuelveVacioSinTocarLaBase) {
    Datos().SetConectado(false);
    // Cleared so that the check below sees only what Cfg itself sent.
    negocio->sentencias.clear();
    QString aux = QStringLiteral("antes");
    // Without a connection, Cfg returns an empty string, leaves aux as it was, sends nothing, and
    // does not even fill in the table name.
    EXPECT_EQ(Cfg(QStringLiteral("THEME"), aux), QString());
    EXPECT_EQ(aux, QStringLiteral("antes"));
    EXPECT_TRUE(negocio->sentencias.isEmpty());
    EXPECT_TRUE(TablaConfiguracion().isEmpty());
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Configuracion, ReintentarActuaComoAbortar) {
    TablaConfiguracion() = QStringLiteral("NO_EXISTE");
    // Scripts the operator's answer 4 (Reintentar) for the error dialog the missing table will
    // raise.
    prompts->Encolar(4);
    QString aux = QStringLiteral("antes");
    // The failed read returns an empty string, not the " " of a missing key, and leaves aux
    // untouched.
    EXPECT_EQ(Cfg(QStringLiteral("THEME"), aux), QString());
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_TRUE(prompts->Preguntas()[0].titulo.endsWith(QStringLiteral(" - Cfg Aviso al operador!!! ")));
    EXPECT_TRUE(prompts->Preguntas()[0].texto.startsWith(QStringLiteral("Ha ocurrido el Siguiente Error (-2147217900) ")));
    EXPECT_EQ(aux, QStringLiteral("antes"));
    EXPECT_EQ(negocio->sentencias.size(), 1);  // not tried again
}

TEST_F(Configuracion, CfgCVLeeLaBaseDeEstadisticas) {
    // The row exists only in the statistics base, so CfgCV finds it and Cfg, reading the main
    // base, gets the missing-key blank.
    Fila(DatosEstadisticas(), QStringLiteral("TIMEOUT"), QStringLiteral("90"));
    QString aux;
    EXPECT_EQ(CfgCV(QStringLiteral("TimeOut"), aux), QStringLiteral("90"));
    EXPECT_EQ(Cfg(QStringLiteral("TimeOut"), aux), QStringLiteral(" "));
    // Its dialog names its own routine.
    TablaConfiguracion() = QStringLiteral("NO_EXISTE");
    // Scripted answer 3 (Abortar) for the dialog CfgCV raises on the missing table.
    prompts->Encolar(3);
    EXPECT_EQ(CfgCV(QStringLiteral("TimeOut"), aux), QString());
    ASSERT_EQ(prompts->Preguntas().size(), 1);
    EXPECT_TRUE(prompts->Preguntas()[0].titulo.endsWith(QStringLiteral(" - CfgCV Aviso al operador!!! ")));
}

TEST_F(Configuracion, ClaveConApostrofoNoCambiaLaSentencia) {
    Fila(Datos(), QStringLiteral("OTRA"), QStringLiteral("9"));
    QString aux;
    // Had the quote closed the literal, the OR would match the OTRA row and return "9"; the whole
    // text is looked up as a key instead, finds nothing, and raises no database error.
    EXPECT_EQ(Cfg(QStringLiteral("X' OR '1'='1"), aux), QStringLiteral(" "));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Configuracion, ClaveNuevaEnMayusculasSinRecortar) {
    TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
    // A new key is stored upper-cased; its value keeps its blanks.
    GrabaDfg(QStringLiteral("email_nueva"), QStringLiteral("  valor  "), QString(), true, QStringLiteral("DATOS"), false);
    const QVariantMap f = Unica(Datos(), QStringLiteral("EMAIL_NUEVA"));
    EXPECT_EQ(f[QStringLiteral("Clave")].toString(), QStringLiteral("EMAIL_NUEVA"));
    EXPECT_EQ(f[QStringLiteral("Valor")].toString(), QStringLiteral("  valor  "));
    EXPECT_EQ(f[QStringLiteral("Grupo")].toString(), QStringLiteral("DATOS"));
    // With the fourth argument true, the row is stored with a non-zero PoliticaNegocio; the false
    // case below stores 0.
    EXPECT_NE(f[QStringLiteral("PoliticaNegocio")].toInt(), 0);
    // An empty aux argument leaves ValorAux null on a new row.
    EXPECT_TRUE(f[QStringLiteral("ValorAux")].isNull());
    QString aux;
    EXPECT_EQ(Cfg(QStringLiteral("EMAIL_NUEVA"), aux), QStringLiteral("  valor  "));
}

TEST_F(Configuracion, ClaveExistenteConservaElAuxiliarGuardado) {
    Fila(Datos(), QStringLiteral("ACTUALIZA_OUTLOOK"), QStringLiteral("Ultimo Mes"), QStringLiteral("guardado"));
    TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
    // Updating an existing key trims the value, replaces the group and, since aux is empty, keeps
    // the stored auxiliary text.
    GrabaDfg(QStringLiteral("ACTUALIZA_OUTLOOK"), QStringLiteral(" Ultima Semana "), QString(), false,
             QStringLiteral("OTRO"), true);
    QVariantMap f = Unica(Datos(), QStringLiteral("ACTUALIZA_OUTLOOK"));
    EXPECT_EQ(f[QStringLiteral("Valor")].toString(), QStringLiteral("Ultima Semana"));
    EXPECT_EQ(f[QStringLiteral("Grupo")].toString(), QStringLiteral("OTRO"));
    EXPECT_EQ(f[QStringLiteral("PoliticaNegocio")].toInt(), 0);
    EXPECT_EQ(f[QStringLiteral("ValorAux")].toString(), QStringLiteral("guardado"));

    // A number is stored as its text "7", and a non-empty aux replaces the stored one, trimmed to
    // "nuevo".
    GrabaDfg(QStringLiteral("ACTUALIZA_OUTLOOK"), 7, QStringLiteral("  nuevo "), true, QStringLiteral("DATOS"), true);
    f = Unica(Datos(), QStringLiteral("ACTUALIZA_OUTLOOK"));
    EXPECT_EQ(f[QStringLiteral("Valor")].toString(), QStringLiteral("7"));
    EXPECT_EQ(f[QStringLiteral("ValorAux")].toString(), QStringLiteral("nuevo"));
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Configuracion, EscribirSinTablaNoHaceNadaEnSilencio) {
    // The fixture leaves the table name empty, and GrabaDfg does not fill it in.
    ASSERT_TRUE(TablaConfiguracion().isEmpty());
    EXPECT_NO_THROW(GrabaDfg(QStringLiteral("EMAIL_CARPETAADJUNTOS"), QStringLiteral("/x"), QString(), false,
                             QStringLiteral("DATOS"), true));
    // The lookup still goes out with an empty table name and fails; GrabaDfg swallows the failure
    // and writes nothing.
    EXPECT_EQ(negocio->sentencias.last(),
              QStringLiteral("SELECT * FROM  with(nolock)  WHERE CLAVE = 'EMAIL_CARPETAADJUNTOS'"));
    EXPECT_TRUE(Filas(Datos(), QStringLiteral("SELECT * FROM TA_CONFIGURACION")).isEmpty());
    EXPECT_TRUE(prompts->Preguntas().isEmpty());
}

TEST_F(Configuracion, GrabaCfgCVEscribeEnEstadisticas) {
    TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
    // A 16-bit integer value is stored as "120" under the upper-cased key, in the statistics base
    // only.
    GrabaCfgCV(QStringLiteral("TimeOut"), QVariant::fromValue<std::int16_t>(120), QString(), false,
               QStringLiteral("BaseDeDatos"), true);
    const QVariantMap f = Unica(DatosEstadisticas(), QStringLiteral("TIMEOUT"));
    EXPECT_EQ(f[QStringLiteral("Valor")].toString(), QStringLiteral("120"));
    EXPECT_EQ(f[QStringLiteral("Grupo")].toString(), QStringLiteral("BaseDeDatos"));
    EXPECT_TRUE(Filas(Datos(), QStringLiteral("SELECT * FROM TA_CONFIGURACION")).isEmpty());
}
