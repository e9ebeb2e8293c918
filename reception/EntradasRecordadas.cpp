/*
 * Holds one account's remembered file-to-identifier pairs and the new pairs an import learns. Leer
 * loads them sorted by file name and indexes those marked anterior by digest. Identificar and
 * Anterior then only read, with Identificar flagging the entries it uses. Anotar batches new
 * pairs, and Guardar writes what is left and, after a complete pass, forgets the unused entries.
 * Leer must come first, since usadas_ is sized there.
 */
#include "reception/EntradasRecordadas.h"

#include "platform/mail/IdentidadMensaje.h"

#include <algorithm>

namespace reception {

namespace {

// What is learnt is written in batches: an import of a large new inbox holds
// no more than this many at once.
constexpr qsizetype Lote = 2000;

}  // namespace

void EntradasRecordadas::Leer(const QString& cuenta) {
    cuenta_ = cuenta;
    porArchivo_.clear();
    estado::RecorrerIdentidades(cuenta, [this](const estado::Identidad& i) {
        // Only what the store itself makes: the file's name is ASCII, the entry a digest.
        Recordada r{{}, {}, i.anterior};
        // Entries whose identifier is not a digest are dropped, so every held entry has a valid
        // huella.
        if (!platform::mail::HuellaDeIdentificador(i.entrada, r.huella)) return;
        r.archivo = i.archivo.toLatin1();
        porArchivo_.push_back(std::move(r));
    });
    // Read in this order already; sorted only if the file says otherwise.
    const auto porNombre = [](const Recordada& a, const Recordada& b) { return a.archivo < b.archivo; };
    if (!std::is_sorted(porArchivo_.begin(), porArchivo_.end(), porNombre))
        std::sort(porArchivo_.begin(), porArchivo_.end(), porNombre);
    porArchivo_.shrink_to_fit();
    anteriores_.clear();
    for (qsizetype i = 0; i < qsizetype(porArchivo_.size()); ++i)
        if (porArchivo_[size_t(i)].anterior) anteriores_.push_back(i);
    // anteriores_ holds positions into porArchivo_, sorted by their digest, so Anterior can search
    // it with lower_bound without copying entries.
    std::sort(anteriores_.begin(), anteriores_.end(), [this](qsizetype a, qsizetype b) {
        return porArchivo_[size_t(a)].huella < porArchivo_[size_t(b)].huella;
    });
    // One flag per entry, all false at first; atomic because Identificar may run on any thread.
    usadas_ = std::make_unique<std::atomic<bool>[]>(porArchivo_.size());
}

qsizetype EntradasRecordadas::Buscar(const QString& archivo) const {
    const auto it = std::lower_bound(porArchivo_.begin(), porArchivo_.end(), archivo,
                                     [](const Recordada& r, const QString& a) {
                                         // Compares the stored Latin-1 bytes with the QString
                                         // directly, without converting each entry.
                                         return QLatin1String(r.archivo).compare(a) < 0;
                                     });
    if (it == porArchivo_.end() || QLatin1String(it->archivo) != archivo) return -1;
    return qsizetype(it - porArchivo_.begin());
}

void EntradasRecordadas::Identificar(const platform::mail::Elemento& elemento) const {
    // Already identified, by the reading thread: nothing to look up again.
    if (elemento.EntryIDSabido()) return;
    const qsizetype i = Buscar(elemento.EntradaArchivo());
    if (i < 0) return;
    usadas_[size_t(i)].store(true, std::memory_order_relaxed);
    elemento.RecordarEntryID(platform::mail::IdentificadorDeHuella(porArchivo_[size_t(i)].huella));
}

QString EntradasRecordadas::Anterior(const QString& entrada) const {
    Huella buscada{};
    if (anteriores_.empty() || !platform::mail::HuellaDeIdentificador(entrada, buscada)) return {};
    const auto it = std::lower_bound(anteriores_.begin(), anteriores_.end(), buscada,
                                     [this](qsizetype i, const Huella& h) { return porArchivo_[size_t(i)].huella < h; });
    if (it == anteriores_.end() || porArchivo_[size_t(*it)].huella != buscada) return {};
    return QString::fromLatin1(porArchivo_[size_t(*it)].archivo);
}

void EntradasRecordadas::Anotar(const platform::mail::Elemento& elemento,
                                const EntradasConocidas& conocidas) {
    if (!elemento.EntryIDLeido()) return;
    const QString archivo = elemento.EntradaArchivo();
    nuevas_.append({archivo, elemento.EntryID(), conocidas.Contiene(archivo)});
    // When the 2000th pair is appended, the batch is written and cleared, so what is learnt
    // reaches the store as the import goes.
    if (nuevas_.size() < Lote) return;
    estado::RecordarIdentidades(cuenta_, nuevas_);
    nuevas_.clear();
}

void EntradasRecordadas::Guardar(bool completa) {
    estado::RecordarIdentidades(cuenta_, nuevas_);
    nuevas_.clear();
    // After a partial import, an unused entry may simply not have been reached, so nothing is
    // forgotten.
    if (!completa) return;
    QStringList olvidar;
    // Entries marked anterior are kept even when unused: Anterior never sets their flag, yet may
    // still need them.
    for (size_t i = 0; i < porArchivo_.size(); ++i)
        if (!porArchivo_[i].anterior && !usadas_[i].load(std::memory_order_relaxed))
            olvidar << QString::fromLatin1(porArchivo_[i].archivo);
    estado::OlvidarIdentidades(cuenta_, olvidar);
}

bool Conocido(const platform::mail::Elemento& elemento, const EntradasConocidas& conocidas,
              const EntradasRecordadas& recordadas) {
    recordadas.Identificar(elemento);
    const QString entrada = elemento.EntryID();
    // Both the message's own identifier and its file's name are tried.
    if (conocidas.Contiene(entrada) || conocidas.Contiene(elemento.EntradaArchivo())) return true;
    const QString anterior = recordadas.Anterior(entrada);
    // Last, the file name remembered for an earlier copy with the same digest.
    return !anterior.isEmpty() && conocidas.Contiene(anterior);
}

}  // namespace reception
