#include "reception/Sincronizar.h"

#include "reception/ResultadoRecepcion.h"

#include "common/Configuracion.h"
#include "common/ConfiguracionLocal.h"
#include "common/ReportarError.h"
#include "platform/mail/Aplicacion.h"
#include "platform/runtime/ArchivosPrivados.h"
#include "platform/runtime/ErrorSistema.h"
#include "platform/runtime/ProcesoHijo.h"

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <cstring>

namespace reception {

namespace {

namespace runtime = platform::runtime;

constexpr int EsperaPredeterminada = 120;

QString Rutina() { return QStringLiteral("Sincronizar"); }

// A name as it can stand in one log line: control characters written out.
QString Visible(const QString& texto) {
    QString visible;
    for (const QChar c : texto) {
        if (c.category() == QChar::Other_Control)
            visible += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            visible += c;
    }
    return visible;
}

// The run's outcome, for the summary line and the exit status.
bool Fallo(const QString& motivo) {
    Resultado().sincronizacion = ResultadoRecepcion::Sincronizacion::Fallida;
    Resultado().motivoSincronizacion = motivo;
    return false;
}

void Anotar(VistaRecepcion& vista, const QString& cuenta, const QString& motivo) {
    const QString texto =
        QStringLiteral("No se pudo sincronizar la cuenta %1: %2").arg(Visible(cuenta), motivo);
    common::AnotarAviso(texto, Rutina());
    vista.MostrarEstado(texto);
}

// What stops one account for good (its name, its missing folder) is said
// once per process, not on every tick.
void NoSeSincroniza(VistaRecepcion& vista, const QString& cuenta, const QString& motivo) {
    const QString texto =
        QStringLiteral("No se sincroniza la cuenta %1: %2").arg(Visible(cuenta), motivo);
    common::AvisarUnaVez(texto, Rutina());
    vista.MostrarEstado(texto);
}

// The old settings in the shared table are never run: the administrator
// learns where the setting lives now.
void AvisarAjustesDeLaBase() {
    QStringList presentes;
    for (const QString& clave :
         {QStringLiteral("EMAIL_SINCRONIZAR"), QStringLiteral("EMAIL_SINCRONIZAR_ESPERA")}) {
        QString aux;
        if (!common::Cfg(clave, aux).trimmed().isEmpty()) presentes << clave;
    }
    if (presentes.isEmpty()) return;
    common::AvisarUnaVez(
        QStringLiteral("Se ignora %1 de %2: el sincronizador ya no se toma de la base de datos, "
                       "se configura en %3 (sección [sincronizar])")
            .arg(presentes.join(QStringLiteral(" y ")), common::TablaConfiguracion(),
                 common::RutaConfiguracionLocal()),
        Rutina());
}

// A synchroniser such as mbsync will not create the account's folder in
// the store; a new account gets it here, private to the user.
bool AsegurarCarpetaEnElAlmacen(const QString& cuenta, const QString& raiz) {
    try {
        platform::mail::Aplicacion().GetNamespace(QStringLiteral("MAPI")).Folders(cuenta);
        return true;
    } catch (const runtime::ErrorSistema&) {
    }
    return runtime::CrearCarpetaPrivada(QDir(raiz).filePath(cuenta));
}

// The XOAUTH2 plug-in of SASL announces each of its steps on standard output,
// and mbsync lets those lines out before its own error: they never say why.
QByteArray SinPasosSasl(const QByteArray& salida) {
    QByteArray resto;
    for (const QByteArray& linea : salida.split('\n'))
        if (!linea.startsWith("[SASL-XOAUTH2] - ")) resto += linea + '\n';
    return resto;
}

QString Motivo(const runtime::ResultadoHijo& r, const QString& programa, int espera) {
    // mbsync says what went wrong in its first lines; what follows is the aftermath.
    const QString lineas = runtime::PrimerasLineas(SinPasosSasl(r.salida));
    const QString dicho = lineas.isEmpty() ? QString() : QStringLiteral(": ") + lineas;
    using Fin = runtime::ResultadoHijo::Fin;
    switch (r.fin) {
    case Fin::NoArranco: {
        const bool noEjecutable = r.errorArranque == ENOENT || r.errorArranque == EACCES ||
                                  r.errorArranque == ENOEXEC || r.errorArranque == ENOTDIR;
        return QStringLiteral("no se pudo ejecutar «%1» (%2)")
            .arg(programa, noEjecutable ? QStringLiteral("no existe o no se puede ejecutar")
                                        : QString::fromLocal8Bit(std::strerror(r.errorArranque)));
    }
    case Fin::Cancelado: return QStringLiteral("cancelado por el operador");
    // A server that refuses an OAuth2 token may keep the exchange open and
    // mbsync wait on it: what it said before the time-out tells why.
    case Fin::Vencido: return QStringLiteral("sin respuesta en %1 segundos%2").arg(QString::number(espera), dicho);
    case Fin::Terminado: break;
    }
    const QString como = r.senal != 0 ? QStringLiteral("terminó por la señal %1").arg(r.senal)
                                      : QStringLiteral("terminó con código %1").arg(r.codigo);
    return QStringLiteral("«%1» %2%3").arg(programa, como, dicho);
}

}  // namespace

QStringList ArgumentosSincronizar(const QString& linea, const QString& cuenta, const QString& raiz) {
    QStringList argumentos = QProcess::splitCommand(linea);
    for (QString& a : argumentos) {
        // One pass over the argument, so a {correo} inside the account name stays as it is.
        QString resultado;
        for (qsizetype i = 0; i < a.size();) {
            if (a.mid(i, 8) == QLatin1String("{cuenta}")) {
                resultado += cuenta;
                i += 8;
            } else if (a.mid(i, 8) == QLatin1String("{correo}")) {
                resultado += raiz;
                i += 8;
            } else {
                resultado += a[i++];
            }
        }
        a = resultado;
    }
    return argumentos;
}

QString NombreCuentaNoValido(const QString& cuenta) {
    if (cuenta.trimmed().isEmpty()) return QStringLiteral("el nombre está vacío");
    if (cuenta.startsWith(u'-')) return QStringLiteral("el nombre empieza por «-»");
    if (cuenta.contains(u'/')) return QStringLiteral("el nombre contiene «/»");
    if (cuenta.contains(QLatin1String(".."))) return QStringLiteral("el nombre contiene «..»");
    for (const QChar c : cuenta)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("el nombre contiene caracteres de control");
    return {};
}

bool Sincronizar(VistaRecepcion& vista, const QString& cuenta) {
    AvisarAjustesDeLaBase();
    const common::ConfiguracionLocal configuracion = common::ConfiguracionLocal::Leer();
    if (configuracion.Rechazada()) {
        // The file's own line is in the log already, once.
        const QString motivo = QStringLiteral("%1 no se usa (%2)")
                                   .arg(common::RutaConfiguracionLocal(), configuracion.Motivo());
        vista.MostrarEstado(QStringLiteral("No se sincroniza la cuenta %1: %2").arg(Visible(cuenta), motivo));
        return Fallo(motivo);
    }
    const QString seccion = QStringLiteral("sincronizar");
    const QString linea =
        configuracion.ValorCuenta(seccion, cuenta, QStringLiteral("comando")).trimmed();
    if (linea.isEmpty()) return true;
    bool correcto = false;
    int espera = configuracion.ValorCuenta(seccion, cuenta, QStringLiteral("espera"))
                     .trimmed()
                     .toInt(&correcto);
    if (!correcto || espera <= 0) espera = EsperaPredeterminada;

    const QString invalido = NombreCuentaNoValido(cuenta);
    if (!invalido.isEmpty()) {
        NoSeSincroniza(vista, cuenta, invalido);
        return Fallo(invalido);
    }
    const QString raiz = platform::mail::Aplicacion::RaizPredeterminada();
    if (!AsegurarCarpetaEnElAlmacen(cuenta, raiz)) {
        const QString motivo =
            QStringLiteral("no se pudo crear su carpeta en el almacén de correo (%1)").arg(raiz);
        NoSeSincroniza(vista, cuenta, motivo);
        return Fallo(motivo);
    }
    const QStringList argumentos = ArgumentosSincronizar(linea, cuenta, raiz);
    if (argumentos.isEmpty()) return true;
    Resultado().sincronizacion = ResultadoRecepcion::Sincronizacion::Correcta;

    vista.MostrarEstado(QStringLiteral("Sincronizando %1...").arg(cuenta));
    runtime::OrdenHijo orden;
    orden.argumentos = argumentos;
    orden.espera = std::chrono::seconds(espera);
    orden.cancelar = [&vista] { return vista.CancelarRecepcion() != 0; };
    const runtime::ResultadoHijo resultado = runtime::EjecutarHijo(orden);
    if (resultado.Correcto()) return true;
    const QString motivo = Motivo(resultado, argumentos.first(), espera);
    Anotar(vista, cuenta, motivo);
    return Fallo(motivo);
}

}  // namespace reception
