// The names attachments are saved under: long ones keep their extension,
// and the inline pictures of the body point at the names saved.
#include "reception/AdjuntosMensaje.h"
#include "ImportacionPrueba.h"

using pruebas::Importacion;

TEST(NombreArchivoAdjunto, UnNombreLargoConservaSuExtension) {
    const QString a60 = QString(60, u'a'), b48 = QString(48, u'b'), x60 = QString(60, u'x');
    const struct {
        QString nombre, guardado;
    } casos[] = {
        // Company names and dates put dots before the extension.
        {QStringLiteral("Presupuesto Construcciones Garcia S.L. - obra nave industrial.pdf"),
         QStringLiteral("Presupuesto Construcciones Garcia S.L. - obra nave.pdf")},
        {QStringLiteral("Informe trimestral Distribuciones Martinez S.A. 2024.01.15.xlsx"),
         QStringLiteral("Informe trimestral Distribuciones Martinez S.A. 20.xlsx")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ.final.pdf"),
         QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWX.pdf")},
        {QStringLiteral("Copia de seguridad de la base de datos del cliente.tar.gz"),
         QStringLiteral("Copia de seguridad de la base de datos del cliente.gz")},
        // The last part of a dated name counts as its extension: nothing is lost.
        {QStringLiteral("Extracto bancario cuenta corriente empresa 2024.01.15"),
         QStringLiteral("Extracto bancario cuenta corriente empresa 2024.01.15")},
        // A single dot: as always.
        {a60 + QStringLiteral(".pdf"), QString(50, u'a') + QStringLiteral(".pdf")},
        {QStringLiteral("Contrato de mantenimiento de la nave de Guadalajara.PDF"),
         QStringLiteral("Contrato de mantenimiento de la nave de Guadalajar.PDF")},
        // A stem that fits is not cut into its own extension.
        {b48 + QStringLiteral(".pdf"), b48 + QStringLiteral(".pdf")},
        // Fifty characters or fewer: untouched, dots and all.
        {QStringLiteral("Factura S.L. 2024.01.pdf"), QStringLiteral("Factura S.L. 2024.01.pdf")},
        {QString(46, u'c') + QStringLiteral(".pdf"), QString(46, u'c') + QStringLiteral(".pdf")},
        // No extension to keep: as always.
        {x60, QString(50, u'x') + QLatin1Char('.') + x60},
        {QStringLiteral("Acta de la reunión del 15.03.2024 con el cliente y el proveedor"),
         QStringLiteral("Acta de la reunión del 15.03.2024 con el cliente y.032024 con el cliente y el proveedor")},
        // A character outside the basic plane is never cut in half.
        {QString(49, u'd') + QStringLiteral("😀 resto del nombre.txt"), QString(49, u'd') + QStringLiteral(".txt")},
    };
    for (const auto& c : casos)
        EXPECT_EQ(reception::NombreArchivoAdjunto(c.nombre), c.guardado) << c.nombre.toStdString();
}

// The body's reference and the file saved carry the same name.
TEST_F(Importacion, LaImagenEnLineaApuntaAlNombreGuardado) {
    bandeja.Agregar(pruebas::Mensaje(
                        "From: a@x.test\r\nSubject: logo\r\n"
                        "Content-Type: multipart/related; boundary=\"R\"; type=\"text/html\"",
                        "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                        "<p><img src=\"cid:Logo_Construcciones_Garcia_S.L._obra_nave_industrial_2024.png@01DA\"></p>\r\n"
                        "--R\r\nContent-Type: image/png\r\nContent-Disposition: inline; "
                        "filename=\"Logo_Construcciones_Garcia_S.L._obra_nave_industrial_2024.png\"\r\n"
                        "Content-ID: <Logo_Construcciones_Garcia_S.L._obra_nave_industrial_2024.png@01DA>\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n--R--\r\n"),
                    ahora.addSecs(-60));
    Importar();
    ASSERT_EQ(Filas().size(), 1);
    const QString uidl = Filas()[0][QStringLiteral("UIDL")];
    const QString guardado = QStringLiteral("Logo_Construcciones_Garcia_S.L._obra_nave_industri.png");
    EXPECT_EQ(pruebas::ArchivosBajo(vista.adjuntos), QStringList{uidl + QLatin1Char('/') + guardado});
    const QString mensaje = Filas()[0][QStringLiteral("MENSAJE")];
    EXPECT_TRUE(mensaje.contains(QStringLiteral("src=\"file:") + vista.adjuntos + QLatin1Char('/') + uidl +
                                 QLatin1Char('/') + guardado + QLatin1Char('"')))
        << mensaje.toStdString();
}
