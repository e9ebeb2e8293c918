#pragma once
// Rewrites the "cid:" references of an HTML body so that inline pictures
// point at the attachment files saved in the message's folder.
#include <QHash>
#include <QString>
#include <QStringView>

namespace reception {

// Saved file names by content identifier (as ClaveContentId gives it), for
// pictures whose identifier does not name their file.
using ArchivosPorContentId = QHash<QString, QString>;

// A content identifier as references are matched to it: its case folded.
QString ClaveContentId(QStringView contentId);

// The body with each src='cid:…' turned into src='file:<folder><uidl>/<name>',
// the name being the part before "@" made a bare file name as a saved
// attachment's is. Every apostrophe and double quote of the body comes back
// as a double quote. One pass over the body.
// When no saved file bears that name and a part of the message carried the
// reference's identifier, the reference points at the file that part was
// saved as (mail clients other than Outlook name "cid:logo1@…" a "logo.png").
// Throws ErrorSistema 5 for a "src='cid:" with no closing apostrophe.
QString ArreglarHtml(const QString& codigoHtml, const QString& uidl,
                     const QString& carpetaAdjuntos,
                     const ArchivosPorContentId& porContentId = {});

// Picks the first image file of the message's folder whose name is not in
// the omit list, appends ",name" to the list and returns the name in
// rutaDevuelta; leaves rutaDevuelta as it was when there is none.
void RecorreImagenes(const QString& uidl, QString& imagenesOmitir, QString& rutaDevuelta,
                     const QString& carpetaAdjuntos);

// True when the name's extension (everything after its first ".") is
// jpg, gif, bmp, png or jpeg. omitir takes no part in the decision.
bool EsImagen(const QString& ruta, const QString& omitir);

}  // namespace reception
