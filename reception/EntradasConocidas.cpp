/*
 * Builds one account's set of stored identifiers and looks them up. Leer splits each non-null UIDL
 * into a digest vector, when HuellaDeIdentificador accepts it, or a string vector otherwise, then
 * sorts both. Contiene parses its argument the same way and binary-searches only the matching
 * vector. Both vectors must therefore be sorted before any lookup.
 */
#include "reception/EntradasConocidas.h"

#include "common/Contexto.h"
#include "platform/db/Recordset.h"

#include <algorithm>

namespace reception {

using platform::mail::HuellaDeIdentificador;
using platform::mail::HuellaMensaje;

namespace {

template <typename T>
void Ordenar(std::vector<T>& v) {
    // The account's index gives them in order already, most of the time.
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
    // The set is read-only once built, so spare capacity is released.
    v.shrink_to_fit();
}

}  // namespace

void EntradasConocidas::Leer(const QString& cuenta) {
    huellas_.clear();
    otras_.clear();
    auto& datos = common::Datos();
    platform::db::Recordset rs;
    datos.AbrirConsulta(QStringLiteral("SELECT UIDL FROM V_MA_EMAILMOV WHERE CuentaEmail = ?"), rs,
                        {cuenta});
    const platform::db::Recordset& filas = rs;
    HuellaMensaje huella;
    for (; !rs.Eof(); rs.MoveNext()) {
        const platform::db::Valor uidl = filas.Fields(0);
        // A null UIDL can match no entry, so it is skipped.
        if (uidl.isNull()) continue;
        const QString texto = uidl.toString();
        if (HuellaDeIdentificador(texto, huella))
            huellas_.push_back(huella);
        else
            otras_.push_back(texto);
    }
    datos.CerrarRecordset(rs);
    Ordenar(huellas_);
    Ordenar(otras_);
}

bool EntradasConocidas::Contiene(const QString& entrada) const {
    HuellaMensaje huella;
    if (HuellaDeIdentificador(entrada, huella)) return std::binary_search(huellas_.begin(), huellas_.end(), huella);
    return std::binary_search(otras_.begin(), otras_.end(), entrada);
}

}  // namespace reception
