#include "reception/EntradasRecordadas.h"

#include <algorithm>

namespace reception {

void EntradasRecordadas::Leer(const QString& cuenta) {
    cuenta_ = cuenta;
    const QList<estado::Identidad> leidas = estado::IdentidadesDeLaCuenta(cuenta);
    porArchivo_.assign(leidas.cbegin(), leidas.cend());
    std::sort(porArchivo_.begin(), porArchivo_.end(),
              [](const estado::Identidad& a, const estado::Identidad& b) { return a.archivo < b.archivo; });
    anteriores_.clear();
    for (qsizetype i = 0; i < qsizetype(porArchivo_.size()); ++i)
        if (porArchivo_[size_t(i)].anterior) anteriores_.push_back(i);
    std::sort(anteriores_.begin(), anteriores_.end(), [this](qsizetype a, qsizetype b) {
        return porArchivo_[size_t(a)].entrada < porArchivo_[size_t(b)].entrada;
    });
    usadas_ = std::make_unique<std::atomic<bool>[]>(porArchivo_.size());
}

qsizetype EntradasRecordadas::Buscar(const QString& archivo) const {
    const auto it = std::lower_bound(
        porArchivo_.begin(), porArchivo_.end(), archivo,
        [](const estado::Identidad& i, const QString& a) { return i.archivo < a; });
    if (it == porArchivo_.end() || it->archivo != archivo) return -1;
    return qsizetype(it - porArchivo_.begin());
}

void EntradasRecordadas::Identificar(const platform::mail::Elemento& elemento) const {
    const qsizetype i = Buscar(elemento.EntradaArchivo());
    if (i < 0) return;
    usadas_[size_t(i)].store(true, std::memory_order_relaxed);
    elemento.RecordarEntryID(porArchivo_[size_t(i)].entrada);
}

const QString* EntradasRecordadas::Anterior(const QString& entrada) const {
    const auto it = std::lower_bound(anteriores_.begin(), anteriores_.end(), entrada,
                                     [this](qsizetype i, const QString& e) {
                                         return porArchivo_[size_t(i)].entrada < e;
                                     });
    if (it == anteriores_.end() || porArchivo_[size_t(*it)].entrada != entrada) return nullptr;
    return &porArchivo_[size_t(*it)].archivo;
}

void EntradasRecordadas::Anotar(const platform::mail::Elemento& elemento,
                                const EntradasConocidas& conocidas) {
    if (!elemento.EntryIDLeido()) return;
    const QString archivo = elemento.EntradaArchivo();
    nuevas_.append({archivo, elemento.EntryID(), conocidas.Contiene(archivo)});
}

void EntradasRecordadas::Guardar(bool completa) {
    estado::RecordarIdentidades(cuenta_, nuevas_);
    nuevas_.clear();
    if (!completa) return;
    QStringList olvidar;
    for (size_t i = 0; i < porArchivo_.size(); ++i)
        if (!porArchivo_[i].anterior && !usadas_[i].load(std::memory_order_relaxed))
            olvidar << porArchivo_[i].archivo;
    estado::OlvidarIdentidades(cuenta_, olvidar);
}

bool Conocido(const platform::mail::Elemento& elemento, const EntradasConocidas& conocidas,
              const EntradasRecordadas& recordadas) {
    recordadas.Identificar(elemento);
    const QString entrada = elemento.EntryID();
    if (conocidas.Contiene(entrada) || conocidas.Contiene(elemento.EntradaArchivo())) return true;
    const QString* anterior = recordadas.Anterior(entrada);
    return anterior && conocidas.Contiene(*anterior);
}

}  // namespace reception
