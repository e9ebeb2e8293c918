// An unattended import killed (SIGKILL) at random moments, then run once to
// the end, leaves what one clean run leaves: the same rows, each entry once,
// the same attachment files and sizes, and each reply sent once. Also while
// the state file cannot be written, right after a reply is noted apart.
#include "ApoyoPruebas.h"
#include "ServidorPrueba.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every tenth message, i = 0, 10, …, 290, carries a command, so 300 messages make 30 replies.
constexpr int Mensajes = 300;
// Number of killed runs before the final complete one.
constexpr int Cortes = 8;
const QString Cuenta = QStringLiteral("ventas@x.test");

// One installation: its data folder, mail store, attachments and SMTP server.
struct Puesto {
    // Creates the data, attachments and temp folders; the mail store's inbox is made later by
    // Entregar.
    explicit Puesto(const QString& raiz)
        : datos(raiz + QStringLiteral("/datos")), correo(raiz + QStringLiteral("/correo")),
          adjuntos(raiz + QStringLiteral("/adjuntos")), temp(raiz + QStringLiteral("/temp")) {
        for (const QString& c : {datos, adjuntos, temp}) QDir().mkpath(c);
    }
    QString datos, correo, adjuntos, temp;
    // An SMTP server that accepts the login that Ajustes stores for user ANA.
    pruebas::ServidorSmtp smtp{{QStringLiteral("ana@empresa.test"), QStringLiteral("secreta")}};

    // TEMP and TMP point at this installation's temp folder, which is where the test later reads
    // CVERR.LOG.
    QProcessEnvironment Entorno() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("RECEPCION_DATOS"), datos);
        env.insert(QStringLiteral("RECEPCION_CORREO"), correo);
        env.insert(QStringLiteral("TEMP"), temp);
        env.insert(QStringLiteral("TMP"), temp);
        return env;
    }
    // Runs recepcion-sql and returns stdout followed by stderr. The exit code and any timeout go
    // unchecked; callers only parse the text.
    QString Sql(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(Entorno());
        p.start(QStringLiteral(RUTA_SQL), args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }
    void Preparar(const QByteArray& sql) const {
        const QString archivo = temp + QStringLiteral("/preparar.sql");
        pruebas::EscribirArchivo(archivo, sql);
        Sql({QStringLiteral("--crear"), QStringLiteral("GESTION"), archivo});
    }
    // Root writes any file whatever its mode: with obedecer, the program runs
    // without that power, so a read-only file is read-only to it too.
    void Empezar(QProcess& p, bool obedecer = false) const {
        p.setProcessEnvironment(Entorno());
        const QStringList args{QStringLiteral("--desatendido"), QStringLiteral("--recibir"), Cuenta,
                               QStringLiteral("@DbName=GESTION;@Usuario=ANA;")};
        // Only as root and only when asked: setpriv drops dac_override from the bounding set, so
        // the program cannot write a file whose mode forbids it.
        if (obedecer && ::geteuid() == 0)
            p.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--bounding-set"), QStringLiteral("-dac_override"),
                                QStringLiteral(RUTA_PROGRAMA)} +
                        args);
        else
            p.start(QStringLiteral(RUTA_PROGRAMA), args);
        // Waits only for the start; the caller decides whether to wait for the end or to kill.
        p.waitForStarted(10000);
    }
    // The rows as their identifying columns, sorted.
    QStringList Filas() const {
        // mid(1) drops the header line. Sorting makes the comparison independent of insertion
        // order.
        QStringList filas = Sql({QStringLiteral("GESTION"), QStringLiteral("-e"),
                                 QStringLiteral("SELECT UIDL, ASUNTO, STATUS, DE FROM V_MA_EMAILMOV")})
                                .split(u'\n', Qt::SkipEmptyParts)
                                .mid(1);
        filas.sort();
        return filas;
    }
    // The second line of output, the count under the header "n".
    QString Distintos() const {
        return Sql({QStringLiteral("GESTION"), QStringLiteral("-e"),
                    QStringLiteral("SELECT COUNT(DISTINCT UIDL) AS n FROM V_MA_EMAILMOV")})
            .section(u'\n', 1, 1);
    }
    // Each attachment as its relative path and size in bytes, so contents are compared by size.
    QStringList Archivos() const {
        QStringList r;
        for (const QString& a : pruebas::ArchivosBajo(adjuntos))
            r << QStringLiteral("%1 %2").arg(a).arg(QFileInfo(adjuntos + u'/' + a).size());
        return r;
    }
    // Replies by recipient: how many each one got.
    QMap<QString, int> Respuestas() const {
        QMap<QString, int> r;
        // Counts every envelope recipient across all messages received, so a recipient replied to
        // twice counts 2.
        for (const auto& m : smtp.Recibidos())
            for (const auto& destino : m.sobre.value(QStringLiteral("rcpt_tos")).toArray()) ++r[destino.toString()];
        return r;
    }
};

// The generator is seeded with i, so every installation and every run gets the same bytes for
// message i, with an attachment of 200 to 19999 random bytes.
QByteArray Mensaje(int i) {
    QRandomGenerator azar{quint32(i)};
    QByteArray adjunto(int(azar.bounded(200, 20000)), Qt::Uninitialized);
    for (char& c : adjunto) c = char(azar.bounded(256));
    const QByteArray n = QByteArray::number(i);
    const QByteArray texto = i % 10 == 0 ? "Pase el #TELEFONO:Ferreteria# por favor" : "sin comandos";
    // Each message has its own sender and Message-ID, so each reply goes to a different recipient.
    return "From: cliente" + n + "@cliente.test\r\nTo: ventas@x.test\r\nSubject: pedido " + n +
           "\r\nMessage-ID: <m" + n + "@cliente.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n" + texto +
           "\r\n--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"pedido-" + n + ".bin\"\r\n\r\n" + adjunto.toBase64(QByteArray::Base64Encoding) +
           "\r\n--B--\r\n";
}

// File names start with desde + i, so both installations get the same names for the same messages.
void Entregar(const Puesto& p, qint64 desde) {
    const QString cur = p.correo + QLatin1Char('/') + Cuenta + QStringLiteral("/Bandeja de entrada/cur");
    QDir().mkpath(cur);
    for (int i = 0; i < Mensajes; ++i)
        pruebas::EscribirArchivo(cur + QStringLiteral("/%1.M%2P1.host:2,S").arg(desde + i).arg(i), Mensaje(i));
}

// Statements separated by newlines: the attachments folder with a trailing slash, user ANA
// pointing at this installation's SMTP port, customer C002 whose TELEFONO the commands ask for,
// and a limit of 100 replies per hour per domain, above the 30 needed.
QByteArray Ajustes(const Puesto& p) {
    return "INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor,ValorAux) VALUES ('DATOS','EMAIL_CARPETAADJUNTOS','" +
           p.adjuntos.toUtf8() + "/','')\n"
           "INSERT INTO ta_usuarios (Nombre, eMail_Server, email_usuario, email_Password, Email_Nombre, email_ServerOtro)"
           " VALUES ('ANA', 'Otro', 'ana@empresa.test', 'secreta', 'Ana', '127.0.0.1:" +
           QByteArray::number(p.smtp.Puerto()) + "')\n"
           "INSERT INTO MA_CUENTAS (Codigo, Descripcion) VALUES ('C002', 'Ferreteria Lopez')\n"
           "INSERT INTO MA_CUENTASADIC (codigo, TELEFONO, mail) VALUES ('C002', '934444444', 'l@cliente.test')\n"
           // Thirty customers of one domain ask, each once.
           "INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor,ValorAux) VALUES ('DATOS','EMAIL_COMANDOS_REMITENTES',"
           "'@cliente.test','')\n"
           "INSERT INTO TA_CONFIGURACION (Grupo,Clave,Valor,ValorAux) VALUES ('DATOS','EMAIL_RESPUESTAS_HORA_DOMINIO',"
           "'100','')\n";
}

}  // namespace

TEST(ImportacionInterrumpida, MatarEnMomentosAlAzarYTerminarDejaLoMismoQueUnaPasada) {
    QTemporaryDir dir;
    // Two separate installations, each with its own SMTP server, so their replies can be counted
    // apart.
    Puesto limpio(dir.filePath(QStringLiteral("limpio"))), cortado(dir.filePath(QStringLiteral("cortado")));
    ASSERT_TRUE(limpio.smtp.Listo()) << limpio.smtp.Fallo().toStdString();
    ASSERT_TRUE(cortado.smtp.Listo()) << cortado.smtp.Fallo().toStdString();
    const qint64 desde = QDateTime::currentSecsSinceEpoch() - 3600;
    for (const Puesto* p : {&limpio, &cortado}) {
        Entregar(*p, desde);
        p->Preparar(Ajustes(*p));
    }

    // The clean run's duration sets the range for the random kill moments.
    QElapsedTimer reloj;
    reloj.start();
    {
        QProcess p;
        limpio.Empezar(p);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const qint64 pasada = reloj.elapsed();

    QRandomGenerator azar(QRandomGenerator::global()->generate());
    QStringList momentos;
    for (int i = 0; i < Cortes; ++i) {
        // A kill moment is drawn uniformly from zero up to the clean run's length, with a floor of
        // 50 ms; a clean run of 20 ms still gives the range 0 to 49.
        const int ms = int(azar.bounded(qMax<qint64>(pasada, 50)));
        QProcess p;
        cortado.Empezar(p);
        QThread::msleep(ulong(ms));
        p.kill();  // SIGKILL
        // Waiting after the kill keeps the next run from overlapping the killed one.
        p.waitForFinished(10000);
        // Kept for the summary, so a failing set of moments can be seen.
        momentos << QString::number(ms);
    }
    {
        QProcess p;
        cortado.Empezar(p);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    const QStringList filas = limpio.Filas();
    // The clean run is the reference: 300 rows.
    EXPECT_EQ(filas.size(), Mensajes);
    EXPECT_EQ(cortado.Filas(), filas);
    // No entry was stored twice: 300 distinct UIDL values.
    EXPECT_EQ(cortado.Distintos(), QString::number(Mensajes));
    EXPECT_EQ(cortado.Archivos(), limpio.Archivos());
    EXPECT_EQ(limpio.Archivos().size(), Mensajes);
    const auto respuestas = cortado.Respuestas();
    // The clean run must have replied to 30 recipients.
    EXPECT_EQ(limpio.Respuestas().size(), Mensajes / 10);
    // No reply twice, and none the clean run did not send.
    int dobles = 0;
    for (auto r = respuestas.cbegin(); r != respuestas.cend(); ++r) {
        dobles += r.value() > 1;
        EXPECT_EQ(r.value(), 1) << r.key().toStdString();
        // The key must also be a recipient that the clean run replied to.
        EXPECT_TRUE(limpio.Respuestas().contains(r.key())) << r.key().toStdString();
    }
    // Every reply arrives, but one whose sending was cut after its text went
    // out: its outcome is unknown (it may have arrived), so it is never sent
    // again, and the log says so.
    QFile log(cortado.temp + QStringLiteral("/CVERR.LOG"));
    // With no log, the text is empty and no reply counts as unknown.
    const QString textoLog = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    const qsizetype desconocidas = textoLog.count(QStringLiteral("se desconoce si llegó"));
    // Delivered plus unknown must cover the clean run: for example, 28 delivered + 2 unknown ≥ 30.
    EXPECT_GE(respuestas.size() + desconocidas, limpio.Respuestas().size());
    // Clamped to zero and used only in the summary.
    const qsizetype perdidas = qMax<qsizetype>(0, limpio.Respuestas().size() - respuestas.size() - desconocidas);
    std::printf("interrumpida: pasada limpia %lld ms, cortes a %s ms; filas %lld (limpia %lld), UIDL distintos %s, "
                "adjuntos %lld (limpia %lld), destinatarios respondidos %lld (limpia %lld), dobles %d, sin saber si llegaron %lld, perdidas %lld\n",
                pasada, qPrintable(momentos.join(u',')), qlonglong(cortado.Filas().size()), qlonglong(filas.size()),
                qPrintable(cortado.Distintos()), qlonglong(cortado.Archivos().size()), qlonglong(limpio.Archivos().size()),
                qlonglong(respuestas.size()), qlonglong(limpio.Respuestas().size()), dobles, qlonglong(desconocidas), qlonglong(perdidas));
}

// The state file read-only: each run is killed right after it notes a reply
// apart (before or after the message's row), then one runs to the end. Every
// message is stored, no reply goes and the run says why (exit 1). Once the
// file can be written each reply goes once, and never again, also when the
// state file is replaced by a new one.
TEST(ImportacionInterrumpida, SinEstadoEscribibleCadaRespuestaEsperaYSaleUnaVez) {
    QTemporaryDir dir;
    Puesto puesto(dir.filePath(QStringLiteral("puesto")));
    ASSERT_TRUE(puesto.smtp.Listo()) << puesto.smtp.Fallo().toStdString();
    Entregar(puesto, QDateTime::currentSecsSinceEpoch() - 3600);
    puesto.Preparar(Ajustes(puesto));
    const QString estado = puesto.datos + QStringLiteral("/estado.db");
    const QString debidas = puesto.datos + QStringLiteral("/respuestas-debidas");
    // An empty state file made read-only; with obedecer, even a run as root cannot write it.
    pruebas::EscribirArchivo(estado, "");
    ASSERT_EQ(::chmod(QFile::encodeName(estado).constData(), 0400), 0);

    int antesDeLaFila = 0, trasLaFila = 0;
    for (int i = 0; i < Cortes; ++i) {
        // The size before this run; a missing file gives 0, so the first run is caught too.
        const qint64 tamano = QFileInfo(debidas).size();
        QProcess p;
        puesto.Empezar(p, true);
        QElapsedTimer espera;
        espera.start();
        // Polls every 200 µs until a reply is noted in debidas, the run ends, or 30 s pass.
        while (QFileInfo(debidas).size() == tamano && !p.waitForFinished(0) &&
               espera.elapsed() < 30000)
            QThread::usleep(200);
        // At once, or a little later: before the message's row, or after it.
        QThread::msleep(ulong(i % 2) * 100);
        p.kill();  // SIGKILL
        p.waitForFinished(10000);
        // Where the cut fell: the last message noted, stored or not yet.
        const QByteArray ultima = pruebas::LeerArchivo(debidas).trimmed().split('\n').last();
        const QString entrada = QString::fromUtf8(ultima)
                                    .section(QStringLiteral("\"entrada\":\""), 1)
                                    .section(u'"', 0, 0);
        const QString n =
            puesto
                .Sql({QStringLiteral("GESTION"), QStringLiteral("-e"),
                      QStringLiteral("SELECT COUNT(*) AS n FROM V_MA_EMAILMOV WHERE UIDL = '%1'")
                          .arg(entrada)})
                .section(u'\n', 1, 1);
        // A count of 1 means the row was stored before the kill. Both counters appear only in the
        // summary.
        ++(n == QStringLiteral("1") ? trasLaFila : antesDeLaFila);
    }
    const auto correr = [&](bool obedecer) {
        QProcess p;
        puesto.Empezar(p, obedecer);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    // Still read-only: the run must exit 1, give the reason once, store all 300 rows and send
    // nothing.
    const auto [salida, errores] = correr(true);
    EXPECT_EQ(salida, 1) << errores.toStdString();
    EXPECT_EQ(errores.count(QStringLiteral("No se puede usar el estado del programa")), 1)
        << errores.toStdString();
    EXPECT_EQ(puesto.Filas().size(), Mensajes);
    EXPECT_EQ(puesto.Distintos(), QString::number(Mensajes));
    EXPECT_TRUE(puesto.smtp.Recibidos().isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(estado).constData(), 0600), 0);
    // Three runs on the now-writable state: the first sends, the second must add nothing, and the
    // third, with the state file removed, must not resend. Respuestas is cumulative, so each check
    // expects 30 recipients with one reply each.
    for (const char* vez : {"escribible", "otra vez", "estado nuevo"}) {
        SCOPED_TRACE(vez);
        if (QByteArray(vez) == "estado nuevo") QFile::remove(estado);
        const auto [codigo, texto] = correr(false);
        EXPECT_EQ(codigo, 0) << texto.toStdString();
        const auto respuestas = puesto.Respuestas();
        EXPECT_EQ(respuestas.size(), Mensajes / 10);
        for (auto r = respuestas.cbegin(); r != respuestas.cend(); ++r)
            EXPECT_EQ(r.value(), 1) << r.key().toStdString();
    }
    EXPECT_EQ(puesto.Filas().size(), Mensajes);
    // Once every owed reply has been sent, the file of owed replies is gone.
    EXPECT_FALSE(QFileInfo::exists(debidas));
    std::printf(
        "sin estado escribible: %d cortes tras anotar la respuesta (%d antes de su fila, %d "
        "después); "
        "filas %lld, UIDL distintos %s, respuestas sin estado 0, luego %lld destinatarios con una "
        "cada uno\n",
        Cortes, antesDeLaFila, trasLaFila, qlonglong(puesto.Filas().size()),
        qPrintable(puesto.Distintos()), qlonglong(puesto.Respuestas().size()));
}
