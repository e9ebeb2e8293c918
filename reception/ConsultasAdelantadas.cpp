#include "reception/ConsultasAdelantadas.h"

#include "common/Contexto.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"

namespace reception {

namespace mail = platform::mail;
using platform::db::Valor;

namespace {

// Messages per question, at most. The statement has room for a power of two
// of them, so that a handful of texts serve every question and each is
// prepared once; places left over are bound to Null, which matches nothing.
constexpr int PorConsulta = 32;
// Long enough for a group of messages, short enough that a row another
// workstation stores, or a document a user links, is seen as soon as before.
constexpr qint64 VigenciaMs = 1000;

QString Clave(const QString& texto) { return texto.trimmed().toCaseFolded(); }

QString Marcas(int n) {
    QString r;
    for (int i = 0; i < n; ++i) r += i ? QStringLiteral(",?") : QStringLiteral("?");
    return r;
}

// Room for n messages, n a power of two.
int Sitio(int mensajes) {
    int n = 1;
    while (n < mensajes) n *= 2;
    return n;
}

// The rows stored under any of the identifiers of n messages, and the linked
// rows of any of their conversations; each half on its own index.
QString Consulta(int n) {
    return QStringLiteral("SELECT 1 AS GUARDADO, UIDL AS CLAVE, '' AS IDCOMPROBANTE, '' AS CUENTA "
                          "FROM V_MA_EMAILMOV WHERE UIDL IN (%1) UNION ALL "
                          "SELECT 0, IDCONVERSACION, IDCOMPROBANTE, CUENTA "
                          "FROM V_MA_EMAILMOV WHERE IDCONVERSACION IN (%2) AND IDCOMPROBANTE<>''")
        .arg(Marcas(2 * n), Marcas(n));
}

}  // namespace

ConsultasAdelantadas::ConsultasAdelantadas(Proximos proximos) : proximos_(std::move(proximos)) {}

bool ConsultasAdelantadas::AlDia() const { return desde_.isValid() && desde_.elapsed() < VigenciaMs; }

bool ConsultasAdelantadas::Guardado(const mail::Elemento& elemento, bool conConversacion) {
    const QString entrada = Clave(elemento.EntryID()), archivo = Clave(elemento.EntradaArchivo());
    if (nuestras_.contains(entrada) || nuestras_.contains(archivo)) return true;
    if (!AlDia() || !preguntadas_.contains(entrada) || !preguntadas_.contains(archivo))
        Preguntar(elemento, conConversacion);
    return guardadas_.contains(entrada) || guardadas_.contains(archivo);
}

ConsultasAdelantadas::Vinculo ConsultasAdelantadas::DeLaConversacion(const mail::Elemento& elemento) {
    const QString conversacion = Clave(elemento.ConversationID());
    if (!AlDia() || !conversaciones_.contains(conversacion)) Preguntar(elemento);
    return vinculos_.value(conversacion);
}

void ConsultasAdelantadas::AnotarGuardado(const mail::Elemento& elemento) {
    nuestras_.insert(Clave(elemento.EntryID()));
}

void ConsultasAdelantadas::Preguntar(const mail::Elemento& actual, bool conConversacion) {
    QList<Valor> entradas, conversaciones;
    // The message under way always; one that is not mail has no
    // conversation, and is told so where its conversation is asked for.
    entradas << actual.EntryID().trimmed() << actual.EntradaArchivo().trimmed();
    try {
        if (conConversacion) conversaciones << actual.ConversationID().trimmed();
    } catch (const platform::runtime::ErrorSistema&) {
    }
    if (proximos_)
        proximos_([&](const mail::Elemento& e) {
            if (entradas.size() >= 2 * PorConsulta) return;
            try {
                const QString entrada = e.EntryID().trimmed(), archivo = e.EntradaArchivo().trimmed();
                const QString conversacion = e.ConversationID().trimmed();
                entradas << entrada << archivo;
                if (conversaciones.size() < PorConsulta && !conversaciones.contains(conversacion))
                    conversaciones << conversacion;
            } catch (const platform::runtime::ErrorSistema&) {
                // Not mail: asked for, if ever, when its turn comes.
            }
        });
    const int sitio = Sitio(int(entradas.size() / 2));
    QList<Valor> valores = entradas;
    while (valores.size() < 2 * sitio) valores << platform::db::Nulo();
    valores << conversaciones;
    while (valores.size() < 3 * sitio) valores << platform::db::Nulo();

    preguntadas_.clear();
    guardadas_.clear();
    conversaciones_.clear();
    vinculos_.clear();
    desde_.invalidate();
    auto& datos = common::Datos();
    platform::db::Recordset rs;
    datos.AbrirConsulta(Consulta(sitio), rs, valores);
    const platform::db::Recordset& filas = rs;
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString clave = Clave(filas.Fields(1).toString());
        if (filas.Fields(0).toInt() == 1)
            guardadas_.insert(clave);
        else if (!vinculos_.contains(clave))
            vinculos_.insert(clave, {common::Util().NoNulo(filas.Fields(2)), common::Util().NoNulo(filas.Fields(3))});
    }
    datos.CerrarRecordset(rs);
    for (const Valor& v : entradas) preguntadas_.insert(Clave(v.toString()));
    for (const Valor& v : conversaciones) conversaciones_.insert(Clave(v.toString()));
    // The query saw the rows stored before it: only later ones need keeping.
    nuestras_.clear();
    desde_.start();
}

}  // namespace reception
