// The shipped MariaDB schemas, loaded as a DBA loads them with the server's
// own client and as recepcion-sql loads them: the same database either way.
#include "ApoyoPruebas.h"
#include "ServidorMariaDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using pruebas::ServidorMariaDb;

namespace {

// What the catalogue says of a database's tables, columns, indexes and
// functions (a routine keeps the sql_mode it was created in).
// recepcion-sql with a workstation's data source and login, on a file.
int RecepcionSql(const QString& base, const QString& archivo, QString* errores) {
    // Runs recepcion-sql on a schema file against the named database, using the fixture's data
    // source and login. It returns -1 if the run takes more than 60 seconds; otherwise it returns
    // the exit code and fills errores with stderr.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // ODBCINI of the fixture
    // The password reaches the program through its environment, not through its arguments.
    env.insert(QStringLiteral("RECEPCION_PASSWORD"), ServidorMariaDb::Password());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RUTA_SQL),
            {QStringLiteral("--servidor"), ServidorMariaDb::Fuente(), QStringLiteral("--usuario"),
             ServidorMariaDb::Usuario(), base, archivo});
    if (!p.waitForFinished(60000)) return -1;
    *errores = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

// Four catalogue queries on the current database, each fully ordered. Two databases built alike
// therefore print byte-identical text, and comparing them compares tables, columns, indexes and
// routines at once.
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
    // A failed client run is recorded, but its output is still returned, so the caller's
    // comparison shows what came back.
    EXPECT_EQ(codigo, 0) << salida.toStdString();
    return salida;
}

}  // namespace

TEST(EsquemasServidor, ElClienteMariaDbYRecepcionSqlCreanLaMismaBase) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    // Each schema is loaded twice into two new databases, cliente_X and programa_X. Sql must
    // return an empty string for the test to go on.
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
        QString errores;
        // recepcion-sql is given the file's path, while the client was given the file's bytes.
        EXPECT_EQ(RecepcionSql(porPrograma, archivo, &errores), 0) << errores.toStdString();

        // This guards against a vacuous match: two empty catalogues would also compare equal. The
        // client prints columns separated by tabs.
        const QString catalogo = Catalogo(servidor, porCliente);
        EXPECT_TRUE(
            catalogo.contains(QStringLiteral("ta_configuracion\tInnoDB\tutf8mb4_unicode_ci")))
            << catalogo.toStdString();
        // The whole catalogue built by the program must equal the one built by the client.
        EXPECT_EQ(Catalogo(servidor, porPrograma).toStdString(), catalogo.toStdString())
            << esquema.toStdString();
    }
}

// A routine body with ';' inside, under DELIMITER; quotes, backslashes and
// comments as the server's own client reads them: the same rows either way.
TEST(EsquemasServidor, UnCuerpoConDelimiterYLosTextosComoLosLeeElCliente) {
    auto& servidor = ServidorMariaDb::Instancia();
    ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("rutina.sql"));
    // Each line probes a reading rule: semicolons inside a DELIMITER body and inside quotes, an
    // escaped quote, a double-quoted string, a '#' inside quotes, an escaped backslash, a trailing
    // '#' comment holding a semicolon, and a multi-line comment.
    const QByteArray texto =
        "CREATE TABLE t (a VARCHAR(40));\n"
        "DELIMITER //\n"
        "CREATE PROCEDURE llenar()\n"
        "BEGIN\n"
        "  INSERT INTO t VALUES ('uno;');\n"
        "  INSERT INTO t VALUES ('it\\'s');\n"
        "END//\n"
        "DELIMITER ;\n"
        "CALL llenar();\n"
        "INSERT INTO t VALUES (\"dos\"), ('# no es comentario'), ('a\\\\b'); # comentario; sin "
        "corte\n"
        "/* varias\n líneas; */ INSERT INTO t\n VALUES ('tres');\n";
    // The same bytes go to a file for recepcion-sql and straight to the client.
    pruebas::EscribirArchivo(archivo, texto);
    ASSERT_EQ(servidor.Sql(
                  QStringLiteral("CREATE DATABASE rutina_cliente;CREATE DATABASE rutina_programa")),
              QString());
    QString salida, errores;
    ASSERT_EQ(servidor.Cliente(QStringLiteral("rutina_cliente"), texto, &salida), 0)
        << salida.toStdString();
    ASSERT_EQ(RecepcionSql(QStringLiteral("rutina_programa"), archivo, &errores), 0)
        << errores.toStdString();
    // Exit 0 is not enough: the program must also write nothing to stderr.
    EXPECT_TRUE(errores.isEmpty()) << errores.toStdString();
    const QByteArray consulta = "SELECT a FROM t ORDER BY a;";
    QString cliente, programa;
    // Exit codes are ignored here; any failure shows up as a mismatch in the rows.
    servidor.Cliente(QStringLiteral("rutina_cliente"), consulta, &cliente);
    servidor.Cliente(QStringLiteral("rutina_programa"), consulta, &programa);
    // The SQL text 'a\\b' stores a\b, which the client prints as a\\b; likewise 'it\'s' stores
    // it's. The rows come sorted by the server's ORDER BY.
    EXPECT_EQ(cliente.toStdString(), "a\n# no es comentario\na\\\\b\ndos\nit's\ntres\nuno;\n");
    EXPECT_EQ(programa.toStdString(), cliente.toStdString());
}
