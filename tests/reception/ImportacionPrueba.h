/*
 * Gives each import test a fixture that points the importer at a Maildir inbox for one account
 * under the test's temporary folder, together with the business database and an attachments folder
 * beside it, and drives the import through a test view. SetUp must run before Importar, because it
 * sets the configuration table, the database name, the logged-in user, and the view's account and
 * attachments folder that Importar passes on. Filas reads back the stored rows and Log reads the
 * error log, so tests judge an import only through the database and the files it leaves.
 * SinOperador swaps in the unattended answerer for its own lifetime and then restores the previous
 * one.
 */
#pragma once
// The import tests' fixture: the business database, an inbox of the account
// "ventas@demo.test" in a real Maildir and the attachments folder, all in the
// test's temporary folder.
#include "reception/LeerOutlook.h"
#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "platform/db/Recordset.h"
#include "platform/ui/RespondedorDesatendido.h"
#include "BasePrueba.h"
#include "BuzonPrueba.h"
#include "VistaPrueba.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>

namespace pruebas {

class Importacion : public BasePrueba {
protected:
    // Members are initialised in declaration order, so RECEPCION_CORREO is given the same correo
    // folder that bandeja fills, before bandeja is built.
    VariableEntorno correo{"RECEPCION_CORREO", dir.filePath(QStringLiteral("correo"))};
    BuzonPrueba bandeja{dir.filePath(QStringLiteral("correo")), QStringLiteral("ventas@demo.test")};
    VistaPrueba vista;
    // Every test dates its messages relative to this single moment, so periods, timestamps and
    // time-named files stay predictable.
    QDateTime ahora = MomentoFijo();

    void SetUp() override {
        BasePrueba::SetUp();
        // The attachments folder must exist before any import, since several tests expect messages
        // with attachments to be saved there.
        QDir().mkpath(dir.filePath(QStringLiteral("adjuntos")));
        common::TablaConfiguracion() = QStringLiteral("TA_CONFIGURACION");
        common::Datos().SetBaseDeDatos(QStringLiteral("GESTION"));
        common::Datos().Conectar(false, 3, QString(), true, true);
        common::Contexto().UsuarioLogeado = QStringLiteral("ANA");
        // The view's account and folder are what the import reads; tests change them to try other
        // accounts or unusable folders.
        vista.cuentas = QStringLiteral("ventas@demo.test");
        vista.adjuntos = dir.filePath(QStringLiteral("adjuntos"));
    }

    void Importar(const QString& cuenta = QStringLiteral("ventas@demo.test")) {
        // fd and fh receive values from LeerOutlook that no test here looks at.
        QString fd, fh;
        reception::LeerOutlook(vista, cuenta, vista.adjuntos, fd, fh);
    }
    // Rows as "column=value" maps, in insertion order.
    QList<QMap<QString, QString>> Filas() {
        QList<QMap<QString, QString>> filas;
        platform::db::Recordset rs;
        // Ordering by ID gives rows in insertion order, which tests index as filas[0], filas[1].
        common::Datos().AbrirRecordset(QStringLiteral("SELECT * FROM V_MA_EMAILMOV ORDER BY ID"), rs);
        for (; !rs.Eof(); rs.MoveNext()) {
            QMap<QString, QString> f;
            for (int i = 0; i < rs.FieldCount(); ++i)
                f.insert(rs.FieldName(i).toUpper(), rs.Fields(rs.FieldName(i)).Value().toString());
            filas << f;
        }
        return filas;
    }
    QString Log() const { return QString::fromUtf8(LeerArchivo(EnTemporal(QStringLiteral("CVERR.LOG")))); }
};

// The unattended answerer for the life of the object.
struct SinOperador {
    // Built at construction: installs an unattended answerer and keeps the one it replaced, which
    // the destructor puts back.
    std::shared_ptr<platform::ui::Respondedor> anterior =
        platform::ui::EstablecerRespondedor(std::make_shared<platform::ui::RespondedorDesatendido>(false));
    ~SinOperador() { platform::ui::EstablecerRespondedor(anterior); }
};

}  // namespace pruebas
