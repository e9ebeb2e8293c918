#include "reception/EjecutarAccion.h"

#include "common/Configuracion.h"
#include "common/Contexto.h"
#include "common/ReportarError.h"
#include "platform/db/LiteralSql.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/ErrorSistema.h"
#include "platform/smtp/Direcciones.h"
#include "reception/AutenticacionRemitente.h"
#include "reception/EnviarMail.h"
#include "reception/RemitentesPermitidos.h"

namespace reception {

namespace {

const QString Almohadilla = QStringLiteral("#");

// The value inside a quoted SQL literal: it can never close the literal.

// Leading and trailing blanks only; other white space stays part of the value.
QString SinBlancos(const QString& texto) {
    qsizetype inicio = 0, fin = texto.size();
    while (inicio < fin && texto[inicio] == QLatin1Char(' ')) ++inicio;
    while (fin > inicio && texto[fin - 1] == QLatin1Char(' ')) --fin;
    return texto.mid(inicio, fin - inicio);
}

// The words a command may start with. The current-account command is read
// but never answered.
struct ComandoCorreo {
    QString palabra;
    QString columna;  // of MA_CUENTASADIC; empty: no reply
    QString prefijo;  // of the reply's text
};

const QList<ComandoCorreo>& Comandos() {
    static const QList<ComandoCorreo> comandos = {
        {QStringLiteral("CUENTACORRIENTE"), {}, {}},
        {QStringLiteral("TELEFONO"), QStringLiteral("TELEFONO"), QStringLiteral("Telefono de ")},
        {QStringLiteral("MAIL"), QStringLiteral("mail"), QStringLiteral("Mail de ")},
    };
    return comandos;
}

// The command without its "#", the word it holds and the value it asks about.
struct Peticion {
    QString comando;
    const ComandoCorreo* tipo = nullptr;
    QString valor;

    bool PideRespuesta() const { return tipo && !tipo->columna.isEmpty(); }
};

bool EsBlanco(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == u'\r' || c == u'\n'; }

// Line breaks and no-break spaces are blanks, as the reader sees them: a
// value wrapped across a line, or "&nbsp;" after the colon, still names the
// account. A run of blanks that holds a break becomes one blank.
QString ConBlancos(QStringView texto) {
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size();) {
        if (!EsBlanco(texto[i])) {
            r += texto[i++];
            continue;
        }
        const qsizetype inicio = i;
        bool salto = false;
        for (; i < texto.size() && EsBlanco(texto[i]); ++i)
            salto = salto || texto[i] == u'\r' || texto[i] == u'\n';
        r += salto ? QString(QLatin1Char(' ')) : QString(i - inicio, QLatin1Char(' '));
    }
    return r;
}

// The word the text starts with, blanks allowed before it; none when it
// starts with none of them. Only the start counts: "#gmail.com#" or
// "#pedido urgente MAIL#" ask for nothing.
const ComandoCorreo* PalabraInicial(QStringView texto) {
    qsizetype i = 0;
    while (i < texto.size() && EsBlanco(texto[i])) ++i;
    for (const ComandoCorreo& c : Comandos())
        if (texto.mid(i).startsWith(c.palabra, Qt::CaseInsensitive)) return &c;
    return nullptr;
}

// The first pair of "#" whose text starts with a command word. Any "#" may
// open it, also the one that closed a pair passed over, so "pedido #4411 y
// #TELEFONO:x#" finds the telephone command.
Peticion LeerPeticion(const QString& mensaje) {
    Peticion p;
    qsizetype desde = mensaje.indexOf(Almohadilla);
    while (desde >= 0) {
        const qsizetype hasta = mensaje.indexOf(Almohadilla, desde + 1);
        if (hasta < 0) break;
        const QStringView dentro = QStringView(mensaje).mid(desde + 1, hasta - desde - 1);
        if (const ComandoCorreo* c = PalabraInicial(dentro)) {
            p.comando = ConBlancos(dentro);
            p.tipo = c;
            p.valor = SinBlancos(
                QString(p.comando).remove(c->palabra + QLatin1Char(':'), Qt::CaseInsensitive));
            break;
        }
        desde = hasta;
    }
    return p;
}

QString Ajuste(const QString& clave) {
    QString aux;
    return common::Cfg(clave, aux).trimmed();
}

// The program user's own address; none when it cannot be read, which only
// narrows who is answered.
QString DireccionDelUsuario() {
    auto& datos = common::Datos();
    platform::db::Recordset rs;
    try {
        datos.AbrirConsulta(
            QStringLiteral("SELECT email_usuario FROM ta_usuarios WHERE nombre = ?"), rs,
            {common::Contexto().UsuarioLogeado});
        const QString direccion =
            rs.Bof() ? QString()
                     : common::Util().NoNulo(rs.Fields(QStringLiteral("email_usuario")));
        datos.CerrarRecordset(rs);
        return direccion;
    } catch (const platform::runtime::ErrorSistema&) {
        return {};
    }
}

}  // namespace

QString PorQueNoSeResponde(const RemitenteComando& remitente) {
    const QString lista = Ajuste(QStringLiteral("EMAIL_COMANDOS_REMITENTES"));
    if (!lista.isEmpty()) {
        if (!RemitentesPermitidos::DeLista(lista).Permite(remitente.direccion))
            return QStringLiteral("el remitente no está en EMAIL_COMANDOS_REMITENTES");
    } else {
        // The user's address is read only when the account's domain does not settle it.
        const auto propio = [&](const QString& direccion) {
            return RemitentesPermitidos::DeDominiosPropios({direccion})
                .Permite(remitente.direccion);
        };
        if (!propio(remitente.cuenta) && !propio(DireccionDelUsuario()))
            return QStringLiteral(
                "el remitente no es de un dominio de la empresa y EMAIL_COMANDOS_REMITENTES "
                "no nombra a otros");
    }
    const QString servidor = Ajuste(QStringLiteral("EMAIL_COMANDOS_AUTENTICACION"));
    if (servidor.isEmpty() || !remitente.autenticacion) return {};
    const Verificacion v =
        VerificarRemitente(remitente.autenticacion(), servidor, DominioDe(remitente.direccion));
    return v.verificado ? QString()
                        : QStringLiteral(
                              "el remitente no está verificado (EMAIL_COMANDOS_AUTENTICACION): ") +
                              v.motivo;
}

void AnotarSinRespuesta(const RemitenteComando& remitente, const QString& motivo) {
    // The reason is ours and names only what the mail store already made
    // fit for display; the address is the sender's, and is shown as such.
    common::AnotarAviso(
        QStringLiteral("Cuenta %1: comando de %2 guardado sin respuesta: %3")
            .arg(remitente.cuenta, platform::smtp::Visible(remitente.direccion), motivo),
        QStringLiteral("EjecutarAccion"));
}

QString TextoDelComando(const QString& mensaje) {
    const Peticion p = LeerPeticion(mensaje);
    return p.tipo ? Almohadilla + p.comando + Almohadilla : QString();
}

bool PideRespuesta(const QString& mensaje) {
    const Peticion p = LeerPeticion(mensaje);
    return !p.valor.trimmed().isEmpty() && p.PideRespuesta();
}

void EjecutarAccion(VistaRecepcion& vista, const QString& ctaMail, const QString& mensaje,
                    const std::optional<estado::OrigenRespuesta>& origen) {
    auto& datos = common::Datos();
    auto& util = common::Util();

    const Peticion peticion = LeerPeticion(mensaje);
    const QString& comando = peticion.comando;
    QString valor = peticion.valor;
    if (comando.isEmpty()) return;

    // An empty value would match every account and answer with the first
    // one's data: nothing was asked for.
    if (valor.trimmed().isEmpty()) return;

    QString descripcion;
    platform::db::Recordset rs;
    // The value is looked for as written: "%" or "_" in it are not wildcards.
    // Bound, as every text from mail: the statement is the same for every message.
    datos.AbrirConsulta(
        QStringLiteral("SELECT * FROM MA_CUENTAS WHERE DESCRIPCION LIKE ? ESCAPE '!'"), rs,
        {QStringLiteral("%") + platform::db::SinComodines(valor) + QStringLiteral("%")});
    if (!rs.Bof()) {
        descripcion = util.NoNulo(rs.Fields(QStringLiteral("Descripcion")));
        valor = util.NoNulo(rs.Fields(QStringLiteral("Codigo")));
    }
    datos.CerrarRecordset(rs);

    // The current-account command gets no reply.
    if (valor.isEmpty() || !peticion.PideRespuesta()) return;
    const QString& columna = peticion.tipo->columna;

    datos.AbrirConsulta(QStringLiteral("SELECT * FROM MA_CUENTASADIC WHERE codigo = ?"), rs,
                        {valor});
    const bool hayFila = !rs.Bof();
    QString cuerpo;
    // The reply is HTML: a name such as "HERMANOS <LOPEZ> & CIA" must show as written.
    if (hayFila)
        cuerpo = peticion.tipo->prefijo + descripcion.toHtmlEscaped() + QStringLiteral(" : ") +
                 util.NoNulo(rs.Fields(columna)).toHtmlEscaped();
    // Closed before sending: a failed send may keep a prompt open for long.
    datos.CerrarRecordset(rs);
    if (!hayFila) return;
    // A sender that is no mailbox cannot be answered: the attempt would only
    // put two prompts before the operator.
    if (!platform::smtp::EsDireccionSimple(ctaMail)) {
        common::AnotarAviso(QStringLiteral("Respuesta automática no enviada: el remitente \"%1\" no es una "
                                           "dirección de correo")
                                .arg(platform::smtp::Visible(ctaMail)),
                            QStringLiteral("EjecutarAccion"));
        return;
    }
    EnviarMail(vista, cuerpo, ctaMail, QStringLiteral("RESPUESTA AUTOMATICA"), origen);
}

}  // namespace reception
