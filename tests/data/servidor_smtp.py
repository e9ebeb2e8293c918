#!/usr/bin/python3
"""SMTP server for the tests, on 127.0.0.1 only.

Listens on a free port, prints it on one line when it is ready, and keeps
every message it accepts in the folder given: NNN.eml holds the data as
received, NNN.json the envelope and the message as Python's own mail parser
reads it (written last, so its presence means the message is complete).
conexiones.log gets one line per connection, so a test can tell that a
refused message never reached the server at all; ordenes.log one line per
command, "N claro|cifrado VERBO" (N counts connections from 1), so a test
can tell what went before TLS. Only the verb is kept, never an argument.

How it behaves is read from the JSON file "comportamiento" in the folder at each new
connection, so a test can change it between two sends:
  "saludo": "421 ..."      greet with this answer and hang up
  "MAIL", "RCPT": "4xx/5xx ..."  answer this to the command
  "DATA": "4xx/5xx ..."    answer this after the message text (not kept)
  "cortar_tras_datos": true  keep the message, then hang up without answering
  "retraso": s, "lentas": n  wait s seconds before each of the first n answers
                           (every answer when "lentas" is missing)
  "mudo": true             accept the connection and never answer
  "tokens": ["..."]        OAuth2 access tokens that AUTH XOAUTH2 and
                           OAUTHBEARER accept (for the --usuario user, when
                           given); any other token is refused as the providers
                           do: a 334 carrying a base64 JSON error, then 535
                           5.7.8 once the client answers it
  "rechazar_clave": "..."  answer every password login (PLAIN, LOGIN) with
                           this, as a provider that takes no password does;
                           "\n" separates the lines of a multi-line answer
  "mecanismos": [...]      the AUTH mechanisms offered, of LOGIN, PLAIN,
                           XOAUTH2 and OAUTHBEARER (all of them when missing)

Each message's envelope tells the mechanism its sender logged in with
("mecanismo"), never a password or a token.

It stops when its standard input closes, so it never outlives the test.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword


def escribir(ruta, contenido):
    temporal = ruta + ".tmp"
    with open(temporal, "wb") as f:
        f.write(contenido)
    os.replace(temporal, ruta)


def comportamiento(carpeta):
    try:
        with open(os.path.join(carpeta, "comportamiento")) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


class Almacen:
    def __init__(self, carpeta):
        self.carpeta = carpeta
        self.cuenta = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if "MAIL" in server.comportamiento:
            return server.comportamiento["MAIL"]
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "RCPT" in server.comportamiento:
            return server.comportamiento["RCPT"]
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if "DATA" in server.comportamiento:
            return server.comportamiento["DATA"]
        self.cuenta += 1
        base = os.path.join(self.carpeta, "%03d" % self.cuenta)
        datos = envelope.content
        escribir(base + ".eml", datos)
        mensaje = email.message_from_bytes(datos, policy=email.policy.default)
        cuerpo = mensaje.get_body()
        sobre = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "usuario": session.auth_data.decode() if session.authenticated else None,
            "mecanismo": getattr(session, "mecanismo", None),
            # session.ssl is set after STARTTLS only; implicit TLS shows on the transport.
            "tls": (session.ssl is not None
                    or server.transport.get_extra_info("ssl_object") is not None),
            "cabeceras": [nombre for nombre in mensaje.keys()],
            "subject": str(mensaje.get("Subject", "")),
            "from": str(mensaje.get("From", "")),
            "from_nombre": mensaje["From"].addresses[0].display_name if mensaje["From"] else "",
            "to": str(mensaje.get("To", "")),
            "auto_submitted": str(mensaje.get("Auto-Submitted", "")),
            "content_type": cuerpo.get_content_type() if cuerpo else "",
            "charset": cuerpo.get_content_charset() if cuerpo else "",
            "cuerpo": cuerpo.get_content() if cuerpo else "",
        }
        escribir(base + ".json", json.dumps(sobre, ensure_ascii=False).encode())
        if server.comportamiento.get("cortar_tras_datos"):
            server.transport.abort()
        return "250 OK"


def autenticador(usuario, clave):
    def comprobar(server, session, envelope, mechanism, auth_data):
        rechazo = server.comportamiento.get("rechazar_clave")
        if rechazo:
            lineas = rechazo.replace("\r\n", "\n").split("\n")
            return AuthResult(success=False, handled=False, message="\r\n".join(lineas))
        valido = (isinstance(auth_data, LoginPassword)
                  and auth_data.login == usuario.encode()
                  and auth_data.password == clave.encode())
        if valido:
            session.mecanismo = mechanism
        # handled=False: the server itself answers 535 to a refused login.
        return AuthResult(success=valido, handled=False,
                          auth_data=auth_data.login if valido else None)
    return comprobar


def leer_portador(mecanismo, datos):
    """The user and the token of an XOAUTH2 answer
    ("user=U^Aauth=Bearer T^A^A") or an OAUTHBEARER one (RFC 7628:
    "n,a=U,^Ahost=H^Aport=P^Aauth=Bearer T^A^A")."""
    partes = datos.decode("utf-8", "replace").split("\x01")
    usuario = token = None
    if mecanismo == "OAUTHBEARER":
        for campo in partes[0].split(","):
            if campo.startswith("a="):
                usuario = campo[2:]
        partes = partes[1:]
    for parte in partes:
        if parte.startswith("user="):
            usuario = parte[len("user="):]
        elif parte.startswith("auth=Bearer "):
            token = parte[len("auth=Bearer "):]
    return usuario, token


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("carpeta")
    p.add_argument("--usuario", help="require AUTH LOGIN/PLAIN with this user")
    p.add_argument("--clave", default="")
    p.add_argument("--tls", choices=["no", "starttls", "implicito"], default="no")
    p.add_argument("--certificado")
    p.add_argument("--clave-privada")
    a = p.parse_args()
    # Plain-text AUTH is what the tests want; keep the server's advice quiet.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    contexto = None
    if a.tls != "no":
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(a.certificado, a.clave_privada)

    almacen = Almacen(a.carpeta)
    registro = open(os.path.join(a.carpeta, "conexiones.log"), "a", buffering=1)
    ordenes = open(os.path.join(a.carpeta, "ordenes.log"), "a", buffering=1)
    conexiones = [0]

    class Servidor(SMTP):
        def connection_made(self, transport):
            # After STARTTLS the same connection is made again, over TLS.
            if self._original_transport is not None:
                super().connection_made(transport)
                return
            conexiones[0] += 1
            self.numero = conexiones[0]
            registro.write("%s\n" % (transport.get_extra_info("peername"),))
            self.comportamiento = comportamiento(a.carpeta)
            mecanismos = self.comportamiento.get("mecanismos")
            if mecanismos is not None:
                self._auth_methods = {m: f for m, f in self._auth_methods.items() if m in mecanismos}
            self.lentas = self.comportamiento.get("lentas", -1)
            saludo = self.comportamiento.get("saludo")
            self.rechazada = bool(saludo)
            if saludo:
                transport.write(saludo.encode() + b"\r\n")
                transport.close()
                return
            super().connection_made(transport)
            # Command lines are read with the default separator; the message
            # text and AUTH's continuation lines are not.
            leer = self._reader.readuntil

            async def leer_orden(*args, **kwargs):
                linea = await leer(*args, **kwargs)
                if not args and not kwargs:
                    verbo = linea.split(None, 1)[0].upper().decode("ascii", "replace") if linea.strip() else ""
                    cifrado = (self._tls_protocol is not None
                               or self.transport.get_extra_info("ssl_object") is not None)
                    ordenes.write("%d %s %s\n" % (self.numero, "cifrado" if cifrado else "claro", verbo))
                return linea
            self._reader.readuntil = leer_orden

        def data_received(self, data):
            if not self.rechazada:
                super().data_received(data)

        def eof_received(self):
            return None if self.rechazada else super().eof_received()

        def connection_lost(self, error):
            if not self.rechazada:
                super().connection_lost(error)

        async def auth_XOAUTH2(self, _, args):
            return await self.portador("XOAUTH2", args)

        async def auth_OAUTHBEARER(self, _, args):
            return await self.portador("OAUTHBEARER", args)

        async def portador(self, mecanismo, args):
            if len(args) == 1:
                datos = await self.challenge_auth("")
                if datos is MISSING:
                    return AuthResult(success=False, handled=True)
            else:
                try:
                    datos = base64.b64decode(args[1], validate=True)
                except Exception:
                    await self.push("501 5.5.2 Can't decode base64")
                    return AuthResult(success=False, handled=True)
            usuario, token = leer_portador(mecanismo, datos)
            valido = (token is not None and token in self.comportamiento.get("tokens", [])
                      and (a.usuario is None or usuario == a.usuario))
            if valido:
                self.session.mecanismo = mecanismo
                return AuthResult(success=True, auth_data=usuario.encode())
            error = json.dumps({"status": "401", "schemes": "Bearer", "scope": "mail"})
            if await self.challenge_auth(error) is MISSING:
                return AuthResult(success=False, handled=True)
            return AuthResult(success=False, handled=False)

        async def push(self, status):
            if self.comportamiento.get("mudo"):
                await asyncio.sleep(3600)
            if self.lentas != 0 and self.comportamiento.get("retraso"):
                self.lentas -= 1
                await asyncio.sleep(self.comportamiento["retraso"])
            if self.transport is None or self.transport.is_closing():
                return
            await super().push(status)

    opciones = dict(hostname="servidor.prueba", auth_require_tls=False)
    if a.usuario is not None:
        opciones.update(auth_required=True, authenticator=autenticador(a.usuario, a.clave))
    if a.tls == "starttls":
        opciones.update(tls_context=contexto, require_starttls=True)

    # With the protocol named, asyncio sets TCP_NODELAY on each connection, as
    # a mail server answers: otherwise a reply of several lines (EHLO's) is
    # held back for the client's delayed ACK, some 40 ms each time.
    zocalo = socket.socket(socket.AF_INET, socket.SOCK_STREAM, socket.IPPROTO_TCP)
    zocalo.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    zocalo.bind(("127.0.0.1", 0))
    zocalo.listen()

    bucle = asyncio.new_event_loop()
    asyncio.set_event_loop(bucle)
    servidor = bucle.run_until_complete(bucle.create_server(
        lambda: Servidor(almacen, loop=bucle, **opciones), sock=zocalo,
        ssl=contexto if a.tls == "implicito" else None))

    def leer_entrada():
        if not sys.stdin.buffer.read1(4096):
            bucle.stop()
    bucle.add_reader(sys.stdin.fileno(), leer_entrada)

    print(zocalo.getsockname()[1], flush=True)
    try:
        bucle.run_forever()
    finally:
        servidor.close()


if __name__ == "__main__":
    main()
