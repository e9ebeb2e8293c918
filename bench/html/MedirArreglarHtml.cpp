// Times ArreglarHtml on a body of about 5 MB with many distinct inline
// picture references, as a hostile or careless sender can write one.
//   medir_arreglar_html [referencias] [megabytes]
#include "common/ArchivoTemporal.h"
#include "reception/ArreglarHtml.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int referencias = argc > 1 ? std::atoi(argv[1]) : 60000;
    const qsizetype bytes = qsizetype(argc > 2 ? std::atof(argv[2]) : 5.0) * 1024 * 1024;

    // The trace is open, as during an import: every mark is a buffered line.
    QTemporaryDir temporal;
    qputenv("TEMP", temporal.path().toLocal8Bit());
    qputenv("TMP", temporal.path().toLocal8Bit());
    common::Traza(1, QStringLiteral("INICIO"));

    QString cuerpo = QStringLiteral("<html><body>");
    const QString relleno =
        QStringLiteral("<p>Texto de relleno con 'apóstrofos' y \"comillas\".</p>");
    const qsizetype porReferencia = bytes / qMax(referencias, 1);
    for (int i = 0; i < referencias; ++i) {
        cuerpo += QStringLiteral("<img src=\"cid:imagen%1.png@01D9A1B2.C3D4E5F0\">").arg(i);
        for (qsizetype n = 0; n < porReferencia - 60; n += relleno.size()) cuerpo += relleno;
    }
    cuerpo += QStringLiteral("</body></html>");

    QElapsedTimer reloj;
    reloj.start();
    const QString resultado = reception::ArreglarHtml(
        cuerpo, QStringLiteral("00000000AB12"), temporal.path() + QStringLiteral("/adjuntos"));
    const qint64 ms = reloj.elapsed();
    common::CerrarTraza();

    const bool bien = resultado.count(QStringLiteral("src=\"file:")) == referencias &&
                      !resultado.contains(QStringLiteral("cid:"));
    std::printf("%d referencias, cuerpo de %.1f MB: %lld ms%s\n", referencias,
                double(cuerpo.size()) / (1024 * 1024), static_cast<long long>(ms),
                bien ? "" : " (resultado incorrecto)");
    return bien ? 0 : 1;
}
