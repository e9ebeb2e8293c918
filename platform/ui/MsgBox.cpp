/*
 * Routes every operator prompt to one process-wide answerer kept in a function-local shared
 * pointer. MsgBox flushes deferred files, installs the unattended answerer on first use when none
 * is set, and asks whichever is current. EstablecerRespondedor swaps the answerer and returns the
 * old one, so a caller can put it back later. The style helpers map a style to its buttons and an
 * answer to its label.
 */
#include "platform/ui/MsgBox.h"

#include "platform/runtime/Archivos.h"
#include "platform/runtime/Entorno.h"
#include "platform/ui/RespondedorDesatendido.h"

#include <QList>

namespace platform::ui {

namespace {
std::shared_ptr<Respondedor>& Actual() {
    static std::shared_ptr<Respondedor> r;
    return r;
}
}  // namespace

QList<int> BotonesDeEstilo(int estilo) {
    using namespace Respuesta;
    // Only the low three bits choose the buttons: YesNo + Question + DefaultButton2 = 4 + 32 + 256
    // = 292, and 292 & 7 = 4, which is YesNo. The values 6 and 7 fall to OK alone.
    switch (estilo & 7) {
    case Estilo::OKCancel: return {OK, Cancel};
    case Estilo::AbortRetryIgnore: return {Abort, Retry, Ignore};
    case Estilo::YesNoCancel: return {Yes, No, Cancel};
    case Estilo::YesNo: return {Yes, No};
    case Estilo::RetryCancel: return {Retry, Cancel};
    default: return {OK};
    }
}

QString NombreRespuesta(int respuesta) {
    switch (respuesta) {
    case Respuesta::OK: return QStringLiteral("Aceptar");
    case Respuesta::Cancel: return QStringLiteral("Cancelar");
    case Respuesta::Abort: return QStringLiteral("Anular");
    case Respuesta::Retry: return QStringLiteral("Reintentar");
    case Respuesta::Ignore: return QStringLiteral("Omitir");
    case Respuesta::Yes: return QStringLiteral("Sí");
    default: return QStringLiteral("No");
    }
}

int MsgBox(const QString& texto, int estilo, const QString& titulo) {
    // What the trace holds is on disk while the operator decides.
    runtime::Archivos::VaciarDiferidos();
    Pregunta p{texto, estilo, titulo.isEmpty() ? runtime::NombreEjecutable() : titulo};
    // With no answerer set, the first prompt installs the unattended one, and it stays until it is
    // replaced.
    if (!Actual()) Actual() = std::make_shared<RespondedorDesatendido>();
    // Keep the answerer alive even if a prompt replaces it meanwhile.
    std::shared_ptr<Respondedor> r = Actual();
    return r->Responder(p);
}

std::shared_ptr<Respondedor> EstablecerRespondedor(std::shared_ptr<Respondedor> respondedor) {
    std::shared_ptr<Respondedor> anterior = Actual();
    Actual() = std::move(respondedor);
    return anterior;
}

std::shared_ptr<Respondedor> RespondedorActual() { return Actual(); }

bool Desatendido() { return !Actual() || Actual()->Desatendido(); }

}  // namespace platform::ui
