#pragma once
// The state file in a temporary data folder, under a clock the test moves,
// and a second way into the file for what the tests set up by hand.
#include "ApoyoPruebas.h"
#include "common/FechaServidor.h"
#include "estado/Estado.h"
#include "platform/db/ConexionSqlite.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace pruebas {

class EstadoPrueba : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VariableEntorno datos{"RECEPCION_DATOS", dir.filePath(QStringLiteral("datos"))};
    QDateTime ahora{QDate(2026, 12, 8), QTime(21, 5, 9)};

    void SetUp() override {
        common::EstablecerReloj([this] { return ahora; });
    }
    void TearDown() override { common::EstablecerReloj({}); }

    // Runs SQL on the file through a connection of its own.
    static void Escribir(const QString& sql) {
        platform::db::ConexionSqlite c(estado::ArchivoEstado(), QStringLiteral("estado"), nullptr,
                                       10);
        c.Ejecutar(sql);
        ASSERT_TRUE(c.Errors().Vacia()) << c.Errors().Item(0).Description.toStdString();
    }

    // A process that has ended (its number is not reused this soon).
    static qint64 ProcesoTerminado() {
        const pid_t hijo = ::fork();
        if (hijo == 0) ::_exit(0);
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
        return hijo;
    }
};

}  // namespace pruebas
