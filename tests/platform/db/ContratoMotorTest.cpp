// What every engine promises its callers, as one table of cases run on the
// embedded database and on a real MariaDB server.
#include "platform/db/LiteralSql.h"
#include "platform/db/Motores.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"
#include "ApoyoPruebas.h"
#include "ServidorMariaDb.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace platform::db;
using platform::runtime::ErrorSistema;
using pruebas::ServidorMariaDb;

namespace {

// The two engines every case runs on; the suite instantiation at the end passes both values, and
// SetUp chooses the connection from the one it gets.
enum class Motor { Integrada, MariaDb };

// Each test gets a fresh connection. The embedded engine is opened with an empty source and
// "GESTION". The server gets a new database per test, so no test sees another's rows. The cases
// rely on MA_CUENTAS, V_MA_EMAILMOV and AUX_ERR being present and empty in that fresh database,
// for example when a count of 0 is expected after a rollback.
class ContratoMotor : public ::testing::TestWithParam<Motor> {
protected:
    QTemporaryDir dir;
    // Declared after dir because members are initialised in declaration order, so dir.path()
    // already exists when RECEPCION_DATOS is set to it.
    pruebas::VariableEntorno datos{"RECEPCION_DATOS", dir.path()};
    std::unique_ptr<Conexion> c;

    // A failed ASSERT here ends SetUp, and gtest then skips the test body. This keeps a server
    // that is not ready from reaching tests that would dereference a null c.
    void SetUp() override {
        if (GetParam() == Motor::Integrada) {
            c = AbrirConexion({QString(), QStringLiteral("GESTION")});
            return;
        }
        auto& servidor = ServidorMariaDb::Instancia();
        ASSERT_TRUE(servidor.Listo()) << servidor.Fallo().toStdString();
        // Shared by every test in the process, so the databases are contrato1, contrato2 and so
        // on, one per server run. CrearBase reports success with an empty string.
        static int n = 0;
        const QString base = QStringLiteral("contrato%1").arg(++n);
        ASSERT_EQ(servidor.CrearBase(base), QString());
        c = AbrirConexion({ServidorMariaDb::Fuente(), base, ServidorMariaDb::Usuario(), ServidorMariaDb::Password()});
        c->SetDefaultDatabase(base);
    }
    // True on the server. Tests use it to pick the truncated lengths a sized column produces.
    bool Servidor() const { return GetParam() != Motor::Integrada; }

    // An ASSERT inside a helper only returns from the helper, so the calling test carries on after
    // a failed statement. Item(0) is only read when the assertion fails.
    void Sql(const QString& s) {
        c->Ejecutar(s);
        ASSERT_EQ(c->Errors().Count(), 0) << s.toStdString() << ": " << c->Errors().Item(0).Description.toStdString();
    }
    // Reads the first column of the first row through a forward-only, read-only recordset. An
    // empty result gives the text "<sin filas>", so a missing row shows up as an ordinary
    // mismatch.
    Valor Uno(const QString& sql, const QList<Valor>& parametros = {}) {
        Recordset rs;
        rs.Open(sql, *c, Cursores::ForwardOnly, Bloqueos::ReadOnly, parametros);
        return rs.Eof() ? Valor(QStringLiteral("<sin filas>")) : rs.Fields(rs.FieldName(0)).Value();
    }
    // Counts and numbers arrive as whatever Valor holds and are compared as text, so COUNT(*) is
    // expected as "0", "1" and so on.
    QString Texto(const QString& sql, const QList<Valor>& parametros = {}) { return Uno(sql, parametros).toString(); }
};

}  // namespace

// Everything in the body looks like SQL Server dialect or a separator: TOP, with(nolock), getDate,
// BEGIN TRANSACTION, a semicolon, CRLF and comment markers. Inside a literal, none of it may be
// translated. The quotes are doubled only for the SQL text, and the value read back must equal the
// undoubled original.
TEST_P(ContratoMotor, LiteralesLleganIntactos) {
    const QString cuerpo = QStringLiteral(
        "Hola; select TOP 5 * from x with(nolock) where getDate() > 0\r\nBEGIN TRANSACTION N''z'' ; "
        "C:\\temp\\nuevo \\' ñandú € 😀 -- no es comentario /* ni esto */");
    QString literal = cuerpo;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (MENSAJE, UIDL) VALUES (N'%1', 'u1')").arg(literal));
    EXPECT_EQ(Texto(QStringLiteral("SELECT TOP 1 MENSAJE FROM V_MA_EMAILMOV with(nolock) WHERE UIDL = 'u1'")), cuerpo);
}

// What a statement changed, counted by each engine: the rows of a batch
// together, none for a statement that matched nothing.
TEST_P(ContratoMotor, FilasAfectadas) {
    // Two INSERTs in one call, separated by CRLF, report 2 together. The UPDATE with LIKE 'f%'
    // matches both f1 and f2, giving 2 again. An UPDATE matching nothing gives 0, not the previous
    // count.
    c->Ejecutar(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL) VALUES ('f1')\r\nINSERT INTO V_MA_EMAILMOV (UIDL) VALUES ('f2')"));
    EXPECT_EQ(c->FilasAfectadas(), 2);
    c->Ejecutar(QStringLiteral("UPDATE V_MA_EMAILMOV SET STATUS = 'TXT' WHERE UIDL LIKE 'f%'"));
    EXPECT_EQ(c->FilasAfectadas(), 2);
    c->Ejecutar(QStringLiteral("UPDATE V_MA_EMAILMOV SET STATUS = 'TXT' WHERE UIDL = 'ninguno'"));
    EXPECT_EQ(c->FilasAfectadas(), 0);
}

TEST_P(ContratoMotor, DialectoSqlServerFueraDeLiterales) {
    // The separators are bare \r, one statement ends in ';', and one literal carries an N prefix.
    // All of it must run as one transaction.
    Sql(QStringLiteral("BEGIN TRANSACTION \r\r\rINSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES (N'1', 'Uno')\r"
                       "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('2', 'Dos');\rCOMMIT TRANSACTION"));
    // With rows '1' and '2', descending order plus TOP 1 gives "Dos". The TOP (1) in parentheses
    // inside a subquery must limit it as well, so the count is 1.
    EXPECT_EQ(Texto(QStringLiteral("select  top 1 Descripcion from MA_CUENTAS  with(nolock)  order by Codigo desc")),
              QStringLiteral("Dos"));
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM (SELECT TOP (1) * FROM MA_CUENTAS WITH (NOLOCK)) t")),
              QStringLiteral("1"));
    const Valor ahora = Uno(QStringLiteral("select getDate() as fecha"));
    // One engine may return the date as a QDateTime and the other as "yyyy-MM-dd HH:mm:ss" text;
    // both forms are accepted.
    const QDateTime fecha = ahora.typeId() == QMetaType::QDateTime
                                ? ahora.toDateTime()
                                : QDateTime::fromString(ahora.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_LT(std::abs(fecha.secsTo(QDateTime::currentDateTime())), 120) << ahora.toString().toStdString();
    // len ignores trailing spaces as SQL Server does: 'abc  ' gives 3, not 5.
    EXPECT_EQ(Texto(QStringLiteral("SELECT len('abc  ')")), QStringLiteral("3"));
}

TEST_P(ContratoMotor, ParametrosEnlazados) {
    for (int i = 0; i < 3; ++i) Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo) VALUES ('%1')").arg(i));
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('x''y', 'O''Brien')"));
    Recordset rs;
    // Codes 0, 1, 2 and x'y exist. Binding "1" and "x'y" to the two placeholders leaves 0 and 2 in
    // order.
    rs.Open(QStringLiteral("SELECT * FROM MA_CUENTAS WHERE Codigo <> ? AND Codigo <> ? ORDER BY Codigo"), *c, 0, 1,
            {QStringLiteral("1"), QStringLiteral("x'y")});
    QStringList vistos;
    // The field name is looked up as "CODIGO" here and as "codigo" after MoveFirst, so lookups
    // ignore case. MoveFirst must also rewind a recordset already at Eof.
    for (; !rs.Eof(); rs.MoveNext()) vistos << rs.Fields(QStringLiteral("CODIGO")).Value().toString();
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields(QStringLiteral("codigo")).Value().toString(), QStringLiteral("0"));
    // A bound value is never SQL text, and numbers bind as numbers.
    EXPECT_EQ(Texto(QStringLiteral("SELECT Descripcion FROM MA_CUENTAS WHERE Codigo = ?"), {QStringLiteral("x'y")}),
              QStringLiteral("O'Brien"));
    // Bound as a value, the injection-shaped text matches no code, and 1 = 2 is false, so the
    // count is 0. Spliced into the SQL instead, the OR '1'='1' would count all 4 rows.
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM MA_CUENTAS WHERE Codigo = ? OR 1 = ?"),
                    {QStringLiteral("' OR '1'='1"), 2}), QStringLiteral("0"));
}

TEST_P(ContratoMotor, CursorActualizableConIdentidadNuloYVacio) {
    qlonglong primero = 0;
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        Recordset rs;
        // Opened with cursor 2 and lock 3, the arguments under which AddNew and Update are used in
        // this file. AddNew works even though the query is limited to TOP 1.
        rs.Open(QStringLiteral("select  top 1 * from AUX_ERR  with(nolock) "), *c, 2, 3);
        rs.AddNew();
        rs.Fields(QStringLiteral("proceso")) = QStringLiteral("recepcion");
        rs.Fields(QStringLiteral("Descripcion")) = QStringLiteral("");
        rs.Fields(QStringLiteral("Error")) = 2627;
        rs.Update();
        // ID is not set by the test. After Update the recordset holds the stored identity, and the
        // second pass must get a larger one.
        const qlonglong id = rs.Fields(QStringLiteral("ID")).Value().toLongLong();
        EXPECT_GT(id, primero);  // the identity as stored, read back
        primero = id;
    }
    Recordset rs;
    // The row was stored as 'recepcion' and is found by 'RECEPCION', so this lookup also depends
    // on comparisons ignoring case.
    rs.Open(QStringLiteral("SELECT * FROM AUX_ERR WHERE Proceso = 'RECEPCION' AND ID = ?"),
            *c, 2, 3, {primero});
    ASSERT_FALSE(rs.Eof());
    EXPECT_TRUE(EsNulo(rs.Fields(QStringLiteral("SQL")).Value()));  // Null stays Null
    EXPECT_EQ(rs.Fields(QStringLiteral("Descripcion")).Value(), Valor(QString()));
    EXPECT_FALSE(EsNulo(rs.Fields(QStringLiteral("Descripcion")).Value()));  // "" is not Null
    rs.Fields(QStringLiteral("SQL")) = QStringLiteral("it's ok");
    rs.Update();
    rs.Close();
    // "SQL" is quoted as an identifier with double quotes, and both engines must accept that.
    // After the Update, only the first row still has SQL as Null, hence the count of 1.
    EXPECT_EQ(Texto(QStringLiteral("SELECT \"SQL\" FROM AUX_ERR WHERE ID = ?"), {primero}), QStringLiteral("it's ok"));
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM AUX_ERR WHERE \"SQL\" IS NULL")), QStringLiteral("1"));
    // A new row's defaults are seen, and a key that is not an identity is kept.
    Recordset cuentas;
    // Only UIDL is set. The values checked after Update come from the stored row, with the
    // defaults the test never assigned.
    cuentas.Open(QStringLiteral("SELECT * FROM V_MA_EMAILMOV"), *c, 2, 3);
    cuentas.AddNew();
    cuentas.Fields(QStringLiteral("UIDL")) = QStringLiteral("n1");
    cuentas.Update();
    EXPECT_EQ(cuentas.Fields(QStringLiteral("Eliminado")).Value().toInt(), 0);
    EXPECT_EQ(cuentas.Fields(QStringLiteral("IDCOMPROBANTE")).Value(), Valor(QString()));
}

TEST_P(ContratoMotor, ErroresConNumerosNativos) {
    // A NOT NULL table created here gives the null-value case a column to fail on.
    Sql(QStringLiteral("CREATE TABLE PRUEBA_NN (x INT NOT NULL)"));
    Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL) VALUES ('dup')"));
    struct Caso { const char* sql; long nativo; };
    // Each statement fails alone, and each engine must report its own error under the same Nativo
    // constant, so callers can branch on one number whatever the engine.
    const Caso casos[] = {
        {"INSERT INTO V_MA_EMAILMOV (UIDL) VALUES ('dup')", Nativo::ClaveDuplicada},
        {"INSERT INTO PRUEBA_NN (x) VALUES (NULL)", Nativo::ValorNulo},
        {"SELECT * FROM NO_EXISTE", Nativo::ObjetoNoValido},
        {"SELECT NoHay FROM MA_CUENTAS", Nativo::ColumnaNoValida},
        {"SELEC * FROM MA_CUENTAS", Nativo::Sintaxis},
        {"EXEC sp_addlogin N'x', 'y', 'z'", Nativo::ProcedimientoNoEncontrado},
    };
    for (const Caso& caso : casos) {
        c->Ejecutar(QString::fromUtf8(caso.sql));
        ASSERT_EQ(c->Errors().Count(), 1) << caso.sql;
        EXPECT_EQ(c->Errors().Item(0).NativeError, caso.nativo) << caso.sql;
        EXPECT_FALSE(c->Errors().Item(0).Description.isEmpty());
    }
    c->Ejecutar(QStringLiteral("SELECT 1"));
    EXPECT_EQ(c->Errors().Count(), 0);  // every call starts empty
    Recordset rs;
    // Open raises ErrorSistema and still fills Errors with the mapped native number.
    EXPECT_THROW(rs.Open(QStringLiteral("SELECT * FROM NO_EXISTE"), *c), ErrorSistema);
    EXPECT_EQ(c->Errors().Item(0).NativeError, Nativo::ObjetoNoValido);
    // Once the connection is closed, Ejecutar must raise rather than report, with Numero 3704.
    // FAIL() is only reached if nothing was thrown.
    c->Close();
    try {
        c->Ejecutar(QStringLiteral("SELECT 1"));
        FAIL();
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.Numero, 3704);
    }
}

TEST_P(ContratoMotor, LoteRevertido) {
    // The batch opens a transaction and never commits. The second 'a' stops it with a single
    // duplicate-key error.
    c->Ejecutar(QStringLiteral("BEGIN TRANSACTION \r\r\rINSERT INTO MA_CUENTAS (Codigo) VALUES ('a')\r"
                               "INSERT INTO MA_CUENTAS (Codigo) VALUES ('a')\rINSERT INTO MA_CUENTAS (Codigo) VALUES ('b')\r"));
    ASSERT_EQ(c->Errors().Count(), 1);
    EXPECT_EQ(c->Errors().Item(0).NativeError, Nativo::ClaveDuplicada);
    Sql(QStringLiteral("ROLLBACK TRANSACTION"));
    // After the rollback nothing remains, neither the first 'a' nor anything after the error.
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM MA_CUENTAS")), QStringLiteral("0"));
}

TEST_P(ContratoMotor, TextoSinMayusculasNiAcentosIdentificadoresExactos) {
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('A1', 'ALMACÉN Pérez')"));
    // Each query must find A1, which exercises four things. Comparisons and LIKE ignore case and
    // accents, so É matches e and the '_' in 'alm_cen'. Trailing spaces are ignored in '=', and a
    // column name may be written in any case.
    const char* iguales[] = {
        "SELECT Codigo FROM MA_CUENTAS WHERE DESCRIPCION LIKE '%almacen%'",
        "SELECT Codigo FROM MA_CUENTAS WHERE Descripcion = 'almacén PEREZ'",
        "SELECT Codigo FROM MA_CUENTAS WHERE Descripcion LIKE 'alm_cen%'",
        "SELECT Codigo FROM MA_CUENTAS WHERE Descripcion = 'almacen perez  '",
        "SELECT Codigo FROM MA_CUENTAS WHERE codigo = 'a1'",
    };
    for (const char* sql : iguales) EXPECT_EQ(Texto(QString::fromUtf8(sql)), QStringLiteral("A1")) << sql;
    EXPECT_EQ(Texto(QStringLiteral("SELECT Codigo FROM MA_CUENTAS WHERE Descripcion LIKE '%zzz%'")),
              QStringLiteral("<sin filas>"));
    // Two messages whose identifiers differ only in case are two messages.
    Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL, IdConversacion) VALUES ('AbC', 'X1')"));
    // The second insert differs only in case. It must not be a duplicate key, and each '=' on
    // these identifiers must then match exactly one row.
    Sql(QStringLiteral("INSERT INTO V_MA_EMAILMOV (UIDL, IdConversacion) VALUES ('abc', 'x1')"));
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV WHERE UIDL = 'abc'")), QStringLiteral("1"));
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV WHERE IDCONVERSACION = ?"), {QStringLiteral("X1")}),
              QStringLiteral("1"));
}

// SQL Server's bracket escapes mean the same on every engine; a backslash
// stays an ordinary character, with or without brackets beside it.
TEST_P(ContratoMotor, CorchetesEnLikeSonLiterales) {
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('A1', 'Almacen Central')"));
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('A2', '50% menos')"));
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('A3', 'uno_dos')"));
    Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('A4', '[Oferta] C:\\ruta')"));
    struct Caso { const char* patron; const char* codigos; };
    // Each pattern maps to the codes it must return, joined by commas in ORDER BY order. '%[%]%'
    // matches only the literal percent in A2. '%:\%' must keep its backslash ordinary, matching
    // ":\" in A4 rather than escaping the percent. '[[]oferta]%' shows a lone closing bracket is
    // literal and case is still ignored. The two ESCAPE '!' cases mix an explicit escape with
    // brackets.
    const Caso casos[] = {
        {"'%[%]%'", "A2"},
        {"'%[_]%'", "A3"},
        {"'%[[]%'", "A4"},
        {"'[[]oferta]%'", "A4"},
        {"'%[%] MENOS'", "A2"},
        {"'%:\\%'", "A4"},
        {"'%[[]%\\ruta'", "A4"},
        {"'%[%]%' ESCAPE '!'", "A2"},
        {"'%!_%' ESCAPE '!'", "A3"},
        {"'%'", "A1,A2,A3,A4"},
        {"'%_%'", "A1,A2,A3,A4"},
        {"'alm[a]cen%'", "A1"},
    };
    for (const Caso& caso : casos) {
        const QString sql = QStringLiteral("SELECT Codigo FROM MA_CUENTAS WHERE Descripcion LIKE %1 ORDER BY Codigo")
                                .arg(QString::fromUtf8(caso.patron));
        Recordset rs;
        rs.Open(sql, *c, Cursores::ForwardOnly, Bloqueos::ReadOnly);
        QStringList codigos;
        for (; !rs.Eof(); rs.MoveNext()) codigos << rs.Fields(QStringLiteral("Codigo")).Value().toString();
        EXPECT_EQ(codigos.join(QLatin1Char(',')), QString::fromUtf8(caso.codigos)) << sql.toStdString();
    }
}

// The embedded database keeps any length; a server column has a size, and
// a longer text is cut to it rather than refused.
TEST_P(ContratoMotor, TextoMasLargoQueSuColumna) {
    // The sender is 2000 + 7 = 2007 characters and the subject 300. The server keeps 255 of DE and
    // 250 of ASUNTO; the embedded engine keeps 2007 and, after the UPDATE, 600.
    const QString remitente = QString(2000, QLatin1Char('r')) + QStringLiteral("@x.test");
    const QString asunto = QString(300, QLatin1Char('a'));
    Sql(QStringLiteral(" INSERT INTO V_MA_EMAILMOV (STATUS,DE,ASUNTO,UIDL) VALUES ('TXT','%1','%2','largo')")
            .arg(remitente, asunto));
    EXPECT_EQ(Texto(QStringLiteral("SELECT len(DE) FROM V_MA_EMAILMOV WHERE UIDL = 'largo'")),
              QString::number(Servidor() ? 255 : remitente.size()));
    Sql(QStringLiteral("UPDATE V_MA_EMAILMOV SET ASUNTO = N'%1', STATUS = 'HTML' WHERE UIDL = 'largo'").arg(asunto + asunto));
    EXPECT_EQ(Texto(QStringLiteral("SELECT len(ASUNTO) FROM V_MA_EMAILMOV WHERE UIDL = 'largo'")),
              QString::number(Servidor() ? 250 : 600));
    Recordset rs;
    // The same cut applies to a value written through the recordset: 400 characters are read back
    // as 255 on the server.
    rs.Open(QStringLiteral("SELECT * FROM AUX_ERR"), *c, 2, 3);
    rs.AddNew();
    rs.Fields(QStringLiteral("Descripcion")) = QString(400, QLatin1Char('d'));
    rs.Update();
    EXPECT_EQ(rs.Fields(QStringLiteral("Descripcion")).Value().toString().size(), Servidor() ? 255 : 400);
}

// A statement run with bound values: a text arrives whole whatever it holds,
// a server column still cuts a longer one (never inside a character),
// errors are collected as Ejecutar's, and the same statement runs again.
TEST_P(ContratoMotor, SentenciaConParametros) {
    const QString sql = QStringLiteral("INSERT INTO V_MA_EMAILMOV (STATUS,ASUNTO,MENSAJE,FECHAHORA,UIDL,Leido) "
                                       "VALUES (?,?,?,?,?,0)");
    const QString emoji = QStringLiteral("😀");
    // 249 'a', the emoji as two UTF-16 units and "zz" make 253 units. A cut at 250 would fall
    // between the emoji's two units.
    const QString asunto = QString(249, QLatin1Char('a')) + emoji + QStringLiteral("zz");
    // Backslashes, both quote kinds, comment and separator markers, a fake N'x' literal, Cyrillic
    // and CJK text and a trailing backslash must all arrive as bound data, unchanged.
    const QString cuerpo = QStringLiteral("C:\\temp\\ ' \" -- ; N'x' Дмитрий 你好 ") + emoji + QStringLiteral("\\");
    const QString fecha = QStringLiteral("2026-12-08T21:05:09");
    c->EjecutarConParametros(sql, {QStringLiteral("TXT"), asunto, cuerpo, fecha, QStringLiteral("p1")});
    ASSERT_EQ(c->Errors().Count(), 0) << c->Errors().Item(0).Description.toStdString();
    // Nulo() binds SQL NULL, read back as Null rather than as an empty text.
    c->EjecutarConParametros(sql, {QStringLiteral("HTML"), QStringLiteral("dos"), Nulo(), fecha, QStringLiteral("p2")});
    ASSERT_EQ(c->Errors().Count(), 0) << c->Errors().Item(0).Description.toStdString();
    const auto columna = [&](const char* nombre, const char* uidl) {
        return Uno(QStringLiteral("SELECT %1 FROM V_MA_EMAILMOV WHERE UIDL = ?").arg(QLatin1String(nombre)),
                   {QString::fromLatin1(uidl)});
    };
    // 250 units on the server would end with half the emoji: it goes whole.
    EXPECT_EQ(columna("ASUNTO", "p1").toString(), Servidor() ? QString(249, QLatin1Char('a')) : asunto);
    EXPECT_EQ(columna("MENSAJE", "p1").toString(), cuerpo);
    EXPECT_TRUE(EsNulo(columna("MENSAJE", "p2")));
    EXPECT_EQ(columna("STATUS", "p2").toString(), QStringLiteral("HTML"));
    // An UPDATE cuts its bound texts alike; the key after WHERE is no column value.
    c->EjecutarConParametros(QStringLiteral("UPDATE V_MA_EMAILMOV SET STATUS = 'RTF', ASUNTO = ? WHERE UIDL = ?"),
                             {QString(300, QLatin1Char('u')), QStringLiteral("p2")});
    ASSERT_EQ(c->Errors().Count(), 0) << c->Errors().Item(0).Description.toStdString();
    EXPECT_EQ(columna("ASUNTO", "p2").toString().size(), Servidor() ? 250 : 300);
    EXPECT_EQ(columna("STATUS", "p2").toString(), QStringLiteral("RTF"));
    const Valor guardada = columna("FECHAHORA", "p1");
    // The ISO text was bound; it is compared back either as a QDateTime formatted with ISODate or
    // as the stored text.
    EXPECT_EQ(guardada.typeId() == QMetaType::QDateTime ? guardada.toDateTime().toString(Qt::ISODate) : guardada.toString(),
              fecha);
    // A duplicate key is reported, not raised, and the statement still runs.
    c->EjecutarConParametros(sql, {QStringLiteral("TXT"), QStringLiteral("x"), QStringLiteral("y"), fecha,
                                   QStringLiteral("p1")});
    ASSERT_EQ(c->Errors().Count(), 1);
    EXPECT_EQ(c->Errors().Item(0).NativeError, Nativo::ClaveDuplicada);
    // After the duplicate, Errors starts empty again and the next key, p3, is stored, giving three
    // rows: p1, p2 and p3.
    c->EjecutarConParametros(sql, {QStringLiteral("TXT"), QStringLiteral("x"), QStringLiteral("y"), fecha,
                                   QStringLiteral("p3")});
    EXPECT_EQ(c->Errors().Count(), 0);
    EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(*) FROM V_MA_EMAILMOV")), QStringLiteral("3"));
}

// Long texts come back in pieces: a character split between two pieces, in
// whatever unit the engine reads, still arrives whole, and so does a text of
// many pieces. Written and read with bound values.
TEST_P(ContratoMotor, TextoLargoLlegaEnteroPorTrozos) {
    const QString emoji = QStringLiteral("😀");
    // Four characters of 2, 3, 4 and 3 UTF-8 bytes (5 UTF-16 units). Repeated 5000 times, that is
    // 25000 units or 60000 bytes, many pieces long.
    const QString mezcla = QStringLiteral("ñ€") + emoji + QStringLiteral("你");
    const QList<QString> textos = {
        QString(8189, QLatin1Char('a')) + QStringLiteral("ñb"),   // two bytes across 8190/8191
        QString(8190, QLatin1Char('a')) + QStringLiteral("€b"),   // three bytes across the end of a piece
        QString(8188, QLatin1Char('a')) + emoji + QStringLiteral("b"),
        QString(4094, QLatin1Char('a')) + emoji + QStringLiteral("b"),  // a surrogate pair across 4095 units
        mezcla.repeated(5000),
    };
    const QString sql = QStringLiteral("INSERT INTO V_MA_EMAILMOV (STATUS,MENSAJE,UIDL) VALUES ('TXT',?,?)");
    for (qsizetype i = 0; i < textos.size(); ++i) {
        c->EjecutarConParametros(sql, {textos[i], QStringLiteral("t%1").arg(i)});
        ASSERT_EQ(c->Errors().Count(), 0) << c->Errors().Item(0).Description.toStdString();
    }
    for (qsizetype i = 0; i < textos.size(); ++i) {
        const QString leido = Texto(QStringLiteral("SELECT MENSAJE FROM V_MA_EMAILMOV WHERE UIDL = ?"),
                                    {QStringLiteral("t%1").arg(i)});
        // The length is checked first, so a lost or doubled character is reported by size.
        // EXPECT_TRUE is used for the contents so a failure names only the index, not two texts
        // thousands of characters long.
        EXPECT_EQ(leido.size(), textos[i].size()) << i;
        EXPECT_TRUE(leido == textos[i]) << i;
    }
}

// What must stay a literal is written by LiteralTexto: N'…' beyond ASCII, so
// SQL Server does not read it in its code page; every engine keeps it exactly.
TEST_P(ContratoMotor, LiteralDelAyudanteSeGuardaExacto) {
    struct Caso { QString texto, literal; };
    const Caso casos[] = {
        {QStringLiteral("ANA"), QStringLiteral("'ANA'")},
        {QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
        {QStringLiteral("C:\\ruta\\"), QStringLiteral("'C:\\ruta\\'")},
        {QStringLiteral("Дмитрий"), QStringLiteral("N'Дмитрий'")},
        {QStringLiteral("王 d'😀"), QStringLiteral("N'王 d''😀'")},
    };
    int i = 0;
    for (const Caso& caso : casos) {
        // ASCII stays in plain quotes and a quote is doubled. A backslash is not escaped, and
        // anything beyond ASCII gets the N prefix.
        const QString literal = LiteralTexto(caso.texto);
        EXPECT_EQ(literal, caso.literal);
        // ++i runs here, so this insert and the read on the next line both use L1, L2 and so on.
        Sql(QStringLiteral("INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('L%1', %2)").arg(++i).arg(literal));
        EXPECT_EQ(Texto(QStringLiteral("SELECT Descripcion FROM MA_CUENTAS WHERE Codigo = 'L%1'").arg(i)), caso.texto);
    }
}

// The generator names each instance after its engine, as in
// Motores/ContratoMotor.FilasAfectadas/MariaDB.
INSTANTIATE_TEST_SUITE_P(Motores, ContratoMotor, ::testing::Values(Motor::Integrada, Motor::MariaDb),
                         [](const auto& info) {
                             return std::string(info.param == Motor::Integrada ? "Integrada" : "MariaDB");
                         });
