#pragma once
// The steps of one message of an import, built once for the whole inbox, so
// that a known message costs its three tests and nothing more.
#include "estado/PorResponder.h"
#include "platform/db/Valor.h"
#include "platform/mail/Elemento.h"
#include "platform/runtime/Entorno.h"
#include "platform/runtime/NombresUnicos.h"
#include "reception/ArreglarHtml.h"
#include "reception/ConsultasAdelantadas.h"
#include "reception/EjecutarAccion.h"
#include "reception/EntradasConocidas.h"
#include "reception/EntradasRecordadas.h"
#include "reception/ImportacionCuenta.h"
#include "reception/LoteFilas.h"
#include "reception/MensajeFallido.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace reception {

class ImportacionMensaje {
public:
    ImportacionMensaje(ImportacionCuenta& importacion, const EntradasConocidas& conocidas,
                       EntradasRecordadas& recordadas, ConsultasAdelantadas& consultas, LoteFilas& lote);

    // Runs the message's steps, then records what became of it.
    void Importar(const platform::mail::Elemento& elemento);

private:
    // 9.1 to 9.14 and the reply, in the order they run.
    void FueraDelPeriodo();
    void MostrarAvance();
    void YaGuardado();
    void Apartado();
    void DemasiadoGrande();
    void GuardarAdjuntos();
    void GuardarAdjunto(const platform::mail::Adjunto& adjunto, platform::runtime::NombresUnicos& usados);
    void LeerCuerpo();
    void BuscarComprobante();
    void ArmarSentencia();
    void MarcarPorResponder();
    void InsertarFila();
    // The batch's failure, when its commit fails: every next message would meet it.
    void ConfirmarLote(bool ahora);
    void Responder();
    // After the steps: the reply mark, the failure, the item that is not mail.
    void Anotar();
    RemitenteComando Remitente(std::function<QStringList()> autenticacion = {}) const;

    ImportacionCuenta& imp_;
    const EntradasConocidas& conocidas_;
    EntradasRecordadas& recordadas_;
    ConsultasAdelantadas& consultas_;
    LoteFilas& lote_;
    const QHash<QString, int> fallos_;  // failed imports per entry, read once
    const QSet<QString> apartados_;     // entries set aside and not due today
    // Yields at most every few milliseconds: a poll per message would cost
    // more than a known message itself.
    platform::runtime::DoEventsEspaciado doEvents_;
    std::vector<platform::runtime::Paso> pasos_;

    // The message under way.
    const platform::mail::Elemento* elemento_ = nullptr;
    QString Entrada() const { return elemento_->EntryID().trimmed(); }
    bool Excede() const { return elemento_->Tamano() > imp_.tamanoMaximo; }
    struct {
        QString formato, cuerpo, idComprobante, cuentaVinculada;
        QList<platform::db::Valor> valores;  // the row, bound to its statement
        QString comando;  // the command found in its text, if any
        ArchivosPorContentId porContentId;  // where its inline pictures were saved
        estado::PorResponder porResponder;
        QString sinRespuesta;  // why its command is not answered
        bool debida = false;   // its reply noted apart: the state file could not be written
        bool insertado = false;
        bool insertando = false;  // its insert was sent: the row may be stored
        bool listo = false;  // out of the period, known or set aside: the next one
        int fallosPrevios = 0;
        IntentoMensaje intento;
    } m_;
};

}  // namespace reception
