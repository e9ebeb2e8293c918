// The outbox on its own: who holds a reply, when it is due again, when it is
// given up; the hourly limit; and the mark of the message a reply answers,
// which goes with the reply in one transaction.
#include "EstadoPrueba.h"
#include "estado/BandejaSalida.h"

#include <csignal>

using namespace estado;
using pruebas::EstadoPrueba;

namespace {
const QString Cuenta = QStringLiteral("ventas@x.test");
const QString Cliente = QStringLiteral("cliente@x.test");

qint64 Encolar(int limite = 10, const std::optional<OrigenRespuesta>& origen = std::nullopt) {
    return EncolarRespuesta(Cliente, QStringLiteral("RESPUESTA AUTOMATICA"),
                            QStringLiteral("cuerpo"), {limite}, origen);
}
}  // namespace

TEST_F(EstadoPrueba, EsperaEntreIntentos) {
    const struct {
        int intentos;
        qint64 segundos;
    } casos[] = {{0, 60}, {1, 60}, {2, 120}, {3, 240}, {6, 1920}, {7, 3600}, {40, 3600}};
    for (const auto& c : casos)
        EXPECT_EQ(SegundosHastaReintento(c.intentos), c.segundos) << c.intentos;
}

// The process that queues a reply makes its first attempt; once put back the
// reply is due at its time, to one taker.
TEST_F(EstadoPrueba, QuienTomaUnaRespuesta) {
    const qint64 id = Encolar();
    ASSERT_GT(id, 0);
    EXPECT_FALSE(TomarPendiente());
    QDateTime proximo;
    ASSERT_TRUE(Reprogramar(id, QStringLiteral("421"), &proximo));
    EXPECT_EQ(proximo, ahora.addSecs(60));
    EXPECT_FALSE(TomarPendiente());
    ahora = ahora.addSecs(60);
    const auto r = TomarPendiente();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, id);
    EXPECT_EQ(r->destinatario, Cliente);
    EXPECT_EQ(r->intentos, 1);
    EXPECT_FALSE(TomarPendiente());

    // Held by a process that ended: due to anyone again.
    Escribir(QStringLiteral("UPDATE bandeja_salida SET proceso = %1").arg(ProcesoTerminado()));
    ASSERT_TRUE(TomarPendiente());
    QuitarRespuesta(id);
    EXPECT_FALSE(Reprogramar(id, QStringLiteral("421")));
}

TEST_F(EstadoPrueba, RespuestasQueYaNoSeEnvian) {
    const qint64 muerto = ProcesoTerminado();
    const qint64 enCurso = Encolar(), vieja = Encolar(), reciente = Encolar(), propia = Encolar();
    ASSERT_TRUE(MarcarEnCurso(enCurso));
    ASSERT_TRUE(MarcarEnCurso(propia));
    Escribir(QStringLiteral("UPDATE bandeja_salida SET proceso = %1 WHERE id IN (%2, %3, %4)")
                 .arg(muerto)
                 .arg(enCurso)
                 .arg(vieja)
                 .arg(reciente));
    Escribir(QStringLiteral("UPDATE bandeja_salida SET creada = creada - %1 WHERE id = %2")
                 .arg(HorasEnBandeja * 3600)
                 .arg(vieja));
    const auto retiradas = RetirarCaducadas();
    ASSERT_EQ(retiradas.size(), 2);
    EXPECT_EQ(retiradas[0].first.id, enCurso);
    EXPECT_TRUE(retiradas[0].second.contains(QStringLiteral("se desconoce si llegó")));
    EXPECT_EQ(retiradas[1].first.id, vieja);
    EXPECT_EQ(retiradas[1].second, QStringLiteral("no se pudo enviar en 24 horas"));
    EXPECT_TRUE(RetirarCaducadas().isEmpty());
    const auto r = TomarPendiente();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, reciente);
}

// A holder is its process, not its number: the number 1 of a container, or
// a number used again, holds nothing; a live process holds its rows. A
// row past its day goes whoever holds it.
TEST_F(EstadoPrueba, QuienSostieneUnaFila) {
    // A live process of its own, which says how it names itself.
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        const QByteArray propio = Proceso().toString().toLatin1();
        static_cast<void>(::write(tubo[1], propio.constData(), propio.size()));
        ::pause();
        ::_exit(0);
    }
    ::close(tubo[1]);
    char leido[256] = {};
    const ssize_t n = ::read(tubo[0], leido, sizeof leido - 1);
    ::close(tubo[0]);
    const QString otro = QString::fromLatin1(leido, n > 0 ? n : 0);
    const QStringList partes = otro.split(QLatin1Char(':'));
    ASSERT_EQ(partes.size(), 3) << otro.toStdString();
    ASSERT_EQ(partes[0].toLongLong(), hijo);
    const QString propio = Proceso().toString();
    ASSERT_NE(propio, otro);

    const QString arranque = partes[2];
    const struct {
        QString proceso;
        bool sostenida;
    } casos[] = {
        {otro, true},
        {propio, true},
        {QStringLiteral("%1").arg(hijo), true},  // a number alone, from an older version
        {QStringLiteral("1:%1:%2").arg(partes[1], arranque), false},  // process 1 started at another time
        {QStringLiteral("%1:%2:%3").arg(hijo).arg(partes[1].toLongLong() + 1).arg(arranque), false},
        {QStringLiteral("%1:%2:otro-arranque").arg(hijo).arg(partes[1]), false},
        {QStringLiteral("1"), false},
        {QStringLiteral("%1").arg(ProcesoTerminado()), false},
        {QStringLiteral("%1:%2:%3").arg(ProcesoTerminado()).arg(partes[1]).arg(arranque), false},
    };
    for (const auto& c : casos) {
        const qint64 id = Encolar();
        ASSERT_TRUE(Reprogramar(id, QStringLiteral("421")));
        ahora = ahora.addSecs(3600);
        Escribir(QStringLiteral("UPDATE bandeja_salida SET proceso = '%1' WHERE id = %2").arg(c.proceso).arg(id));
        const auto tomada = TomarPendiente();
        EXPECT_EQ(!tomada, c.sostenida) << c.proceso.toStdString();
        Escribir(QStringLiteral("UPDATE bandeja_salida SET proceso = '%1' WHERE id = %2").arg(c.proceso).arg(id));
        // Its day over, it goes even while held.
        ahora = ahora.addSecs(HorasEnBandeja * 3600);
        const auto retiradas = RetirarCaducadas();
        ASSERT_EQ(retiradas.size(), 1) << c.proceso.toStdString();
        EXPECT_EQ(retiradas[0].first.id, id);
    }
    ::kill(hijo, SIGKILL);
    ::waitpid(hijo, nullptr, 0);
}

// Each queued reply counts for its address, its domain (what follows the
// "@", exactly) and the total; the first limit reached stops the reply, and
// a reply stopped counts for nothing.
TEST_F(EstadoPrueba, LimitesPorDireccionDominioYTotal) {
    const LimitesPorHora limites{.direccion = 2, .dominio = 3, .total = 6};
    const struct {
        const char* a;
        qint64 esperado;  // SinBandeja stands for "queued"
    } casos[] = {
        {"a@x.test", SinBandeja},
        {" A@X.TEST", SinBandeja},
        {"a@x.test", LimiteAlcanzado},
        {"b@x.test", SinBandeja},
        {"c@x.test", LimiteDominio},
        {"c@sub.x.test", SinBandeja},  // a subdomain is a domain of its own
        {"c@ax.test", SinBandeja},
        {"c@x_test", SinBandeja},  // no wildcard: "_" is itself
        {"d@z.test", LimiteTotal},
        {"a@x.test", LimiteAlcanzado},  // the address is still over its own
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.a);
        const qint64 id = EncolarRespuesta(QString::fromLatin1(c.a), QStringLiteral("R"),
                                           QStringLiteral("c"), limites);
        if (c.esperado == SinBandeja)
            EXPECT_GT(id, 0);
        else
            EXPECT_EQ(id, c.esperado);
        ahora = ahora.addSecs(60);
    }
    // An hour after the first, one more fits.
    ahora = ahora.addSecs(3600 - 10 * 60 + 1);
    EXPECT_GT(EncolarRespuesta(QStringLiteral("d@z.test"), QStringLiteral("R"), QStringLiteral("c"),
                               limites),
              0);
    EXPECT_EQ(EncolarRespuesta(QStringLiteral("e@z.test"), QStringLiteral("R"), QStringLiteral("c"),
                               limites),
              LimiteTotal);
}

// A reply queued for a message takes the message's mark with it, also when
// the hourly limit stops it; a reply of no message leaves the marks alone.
TEST_F(EstadoPrueba, ElOrigenPierdeSuMarcaAlEncolar) {
    const struct {
        const char* nombre;
        bool conOrigen;
        int limite;
        bool encolada;
        bool quedaMarca;
    } casos[] = {
        {"con origen", true, 10, true, false},
        {"con origen, sin cupo", true, 0, false, false},
        {"sin origen", false, 10, true, true},
    };
    const qint64 muerto = ProcesoTerminado();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const char* entrada : {"e1", "e2"})
            AnotarPorResponder(Cuenta,
                               {QString::fromLatin1(entrada), Cliente, QStringLiteral("#MAIL:x#")});
        const qint64 id = Encolar(
            c.limite, c.conOrigen ? std::optional(OrigenRespuesta{Cuenta, QStringLiteral("e1")})
                                  : std::nullopt);
        EXPECT_EQ(id, c.encolada ? std::max<qint64>(id, 1) : LimiteAlcanzado);
        Escribir(QStringLiteral("UPDATE por_responder SET proceso = %1").arg(muerto));
        QStringList quedan;
        for (const PorResponder& p : TomarPorResponder(Cuenta)) {
            quedan << p.entrada;
            OlvidarPorResponder(Cuenta, p.entrada);
        }
        quedan.sort();
        EXPECT_EQ(quedan, c.quedaMarca ? (QStringList{QStringLiteral("e1"), QStringLiteral("e2")})
                                       : QStringList{QStringLiteral("e2")});
        QuitarRespuesta(id);
    }
}

// Marks held by a live program are left to it; those of an ended one are
// taken once, with what is needed to answer.
TEST_F(EstadoPrueba, MarcasDejadasPorOtroPrograma) {
    AnotarPorResponder(Cuenta,
                       {QStringLiteral("e1"), Cliente, QStringLiteral("#TELEFONO:almacen#")});
    EXPECT_TRUE(TomarPorResponder(Cuenta).isEmpty());
    Escribir(QStringLiteral("UPDATE por_responder SET proceso = %1").arg(ProcesoTerminado()));
    EXPECT_TRUE(TomarPorResponder(QStringLiteral("otra@x.test")).isEmpty());
    const QList<PorResponder> dejados = TomarPorResponder(Cuenta);
    ASSERT_EQ(dejados.size(), 1);
    EXPECT_EQ(dejados[0].entrada, QStringLiteral("e1"));
    EXPECT_EQ(dejados[0].remitente, Cliente);
    EXPECT_EQ(dejados[0].comando, QStringLiteral("#TELEFONO:almacen#"));
    EXPECT_TRUE(TomarPorResponder(Cuenta).isEmpty());
}

// Each reply is taken only under the profile it was queued with; one queued
// before profiles were kept, by anyone.
TEST_F(EstadoPrueba, CadaRespuestaEsperaASuPerfil) {
    const qint64 ana = EncolarRespuesta(Cliente, QStringLiteral("R"), QStringLiteral("c"), {10}, std::nullopt,
                                        QStringLiteral("ANA@/GESTION"));
    const qint64 antigua = EncolarRespuesta(QStringLiteral("b@x.test"), QStringLiteral("R"), QStringLiteral("c"),
                                            {10});
    Escribir(QStringLiteral("UPDATE bandeja_salida SET proceso = NULL, perfil = NULL WHERE id = %1").arg(antigua));
    Escribir(QStringLiteral("UPDATE bandeja_salida SET proceso = NULL"));
    const auto otro = TomarPendiente(QStringLiteral("LUIS@/GESTION"));
    ASSERT_TRUE(otro);
    EXPECT_EQ(otro->id, antigua);
    EXPECT_FALSE(TomarPendiente(QStringLiteral("LUIS@/GESTION")));
    const auto suya = TomarPendiente(QStringLiteral("ANA@/GESTION"));
    ASSERT_TRUE(suya);
    EXPECT_EQ(suya->id, ana);
}

// A message answered from this workstation is never answered again, whatever
// became of its row; a reply that a limit stopped did not answer it.
TEST_F(EstadoPrueba, UnMensajeRespondidoNoSeRespondeOtraVez) {
    const OrigenRespuesta e1{Cuenta, QStringLiteral("e1")}, e2{Cuenta, QStringLiteral("e2")};
    EXPECT_EQ(Encolar(0, e2), LimiteAlcanzado);
    ASSERT_GT(Encolar(10, e1), 0);
    AnotarPorResponder(Cuenta, {e1.entrada, Cliente, QStringLiteral("#MAIL:x#")});
    const struct {
        const char* que;
        OrigenRespuesta origen;
        bool encolada;
    } casos[] = {
        {"el mismo mensaje", e1, false},
        {"el que detuvo el límite", e2, true},
        {"la misma entrada en otra cuenta", {QStringLiteral("otra@x.test"), e1.entrada}, true},
        {"sin mensaje", {}, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const qint64 id = Encolar(10, c.origen.cuenta.isEmpty() ? std::nullopt : std::optional(c.origen));
        if (c.encolada)
            EXPECT_GT(id, 0);
        else
            EXPECT_EQ(id, YaRespondida);
    }
    // Its mark went with the refusal, as with a reply.
    Escribir(QStringLiteral("UPDATE por_responder SET proceso = %1").arg(ProcesoTerminado()));
    EXPECT_TRUE(TomarPorResponder(Cuenta).isEmpty());
}
