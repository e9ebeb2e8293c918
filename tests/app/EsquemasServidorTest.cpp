// The shipped MariaDB schemas, loaded as a DBA loads them with the server's
// own client and as recepcion-sql loads them: the same database either way.
#include "ApoyoPruebas.h"
#include "ServidorMariaDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using pruebas::ServidorMariaDb;

namespace {

// What the catalogue says of a database's tables, columns, indexes and
// functions (a routine keeps the sql_mode it was created in).
QString Catalogo(ServidorMariaDb& servidor, const QString& base) {
    QString salida;
    const int codigo = servidor.Cliente(
        base,
        "SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES "
        "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1;\n"
        "SELECT TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
        "COLUMN_DEFAULT, "
        "COLLATION_NAME, COLUMN_KEY, EXTRA FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1, 2;\n"
        "SELECT TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE FROM "
        "information_schema.STATISTICS "
        "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1, 2, 3;\n"
        "SELECT ROUTINE_NAME, DTD_IDENTIFIER, IS_DETERMINISTIC, SQL_DATA_ACCESS, SQL_MODE, "
        "ROUTINE_DEFINITION "
        "FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() ORDER BY 1;\n",
        &salida);
    EXPECT_EQ(codigo, 0) << salida.toStdString();
    return salida;
}

}  // namespace

TEST(EsquemasServidor, ElClienteMariaDbYRecepcionSqlCreanLaMismaBase) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    for (const QString& esquema : {QStringLiteral("negocio"), QStringLiteral("estadisticas")}) {
        const QString archivo = QStringLiteral(RUTA_FUENTES "/schema/mariadb/%1.sql").arg(esquema);
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << archivo.toStdString();
        const QString porCliente = QStringLiteral("cliente_") + esquema;
        const QString porPrograma = QStringLiteral("programa_") + esquema;
        ASSERT_EQ(servidor.Sql(QStringLiteral("CREATE DATABASE %1;CREATE DATABASE %2")
                                   .arg(porCliente, porPrograma)),
                  QString());

        // mariadb GESTION < negocio.sql
        QString salida;
        EXPECT_EQ(servidor.Cliente(porCliente, f.readAll(), &salida), 0)
            << esquema.toStdString() << "\n"
            << salida.toStdString();
        // recepcion-sql with a workstation's data source and login.
        QProcess p;
        QProcessEnvironment env =
            QProcessEnvironment::systemEnvironment();  // ODBCINI of the fixture
        env.insert(QStringLiteral("RECEPCION_PASSWORD"), ServidorMariaDb::Password());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RUTA_SQL),
                {QStringLiteral("--servidor"), ServidorMariaDb::Fuente(),
                 QStringLiteral("--usuario"), ServidorMariaDb::Usuario(), porPrograma, archivo});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        const QString catalogo = Catalogo(servidor, porCliente);
        EXPECT_TRUE(
            catalogo.contains(QStringLiteral("ta_configuracion\tInnoDB\tutf8mb4_unicode_ci")))
            << catalogo.toStdString();
        EXPECT_EQ(Catalogo(servidor, porPrograma).toStdString(), catalogo.toStdString())
            << esquema.toStdString();
    }
}
