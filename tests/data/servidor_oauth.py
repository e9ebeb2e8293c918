#!/usr/bin/python3
"""OAuth2 authorisation server for the tests, on 127.0.0.1 only.

Listens on a free port, prints it on one line when it is ready, and stops
when its standard input closes, so it never outlives the test. Its
addresses, under http://127.0.0.1:PORT:

  POST /dispositivo   device authorisation (RFC 8628): device_code,
                      user_code, verification_uri (and Google's
                      verification_url), expires_in, interval
  GET  /autorizar     authorisation code with PKCE (S256): approves at once,
                      answering 302 to redirect_uri with code and state
  POST /token         grant_type device_code, authorization_code or
                      refresh_token; every refresh token is good once: its
                      use gives a new one and the old one then answers
                      invalid_grant

Options: --cliente (the client id it accepts; any when missing), --secreto
(the client secret then required at /token), --vida (seconds an access token
lasts), --token-fijo (every access token has this value, so that a server
holding a fixed token accepts what a client obtains), --pendientes (how many
polls of a device code answer authorization_pending before it is approved),
--intervalo (the polling interval it asks for).

How it behaves can be changed while it runs with the JSON file
"comportamiento" in the folder, read at each request:
  "revocado": true     every refresh token answers invalid_grant
  "vida": s            access tokens issued from now last s seconds
  "sondeos": [...]     the errors the polls of a new device code get, in
                       order, before it is approved (instead of --pendientes)
  "sin_rotar": true    a refresh answers without a new refresh token (the old
                       one stays good), as Google does
  "denegar": true      the authorisation address answers error=access_denied
  "retraso": s         wait s seconds before answering /token
  "estado_http": n     answer every request with this HTTP status and no token

peticiones.log in the folder gets one JSON object per request: "metodo",
"ruta", the form fields that matter ("grant_type", "client_id", "scope",
"refresh_token", "code_verifier"), whether a client secret came ("secreto"),
and the answer: "estado" (HTTP status) and "resultado" ("ok" or the error).
"""
import argparse
import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DISPOSITIVO = "urn:ietf:params:oauth:grant-type:device_code"


def comportamiento(carpeta):
    try:
        with open(os.path.join(carpeta, "comportamiento")) as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return {}


class Estado:
    def __init__(self, opciones):
        self.opciones = opciones
        self.cerrojo = threading.Lock()
        self.cuenta = 0
        self.dispositivos = {}  # device_code -> {"sondeos": [...], "alcance": ...}
        self.codigos = {}       # code -> {"desafio", "redirect_uri", "alcance"}
        self.renovaciones = {}  # refresh token -> scope, only the ones still good

    def numero(self):
        self.cuenta += 1
        return self.cuenta

    def emitir(self, alcance, ajustes, renovacion_anterior=None):
        n = self.numero()
        respuesta = {
            "access_token": self.opciones.token_fijo or "acceso-%d-%s" % (n, secrets.token_urlsafe(8)),
            "token_type": "Bearer",
            "expires_in": int(ajustes.get("vida", self.opciones.vida)),
            "scope": alcance,
        }
        if renovacion_anterior is not None and ajustes.get("sin_rotar"):
            return respuesta
        if renovacion_anterior is not None:
            del self.renovaciones[renovacion_anterior]
        nueva = "renovacion-%d-%s" % (n, secrets.token_urlsafe(16))
        self.renovaciones[nueva] = alcance
        respuesta["refresh_token"] = nueva
        return respuesta


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("carpeta")
    p.add_argument("--cliente")
    p.add_argument("--secreto")
    p.add_argument("--vida", type=int, default=3600)
    p.add_argument("--token-fijo")
    p.add_argument("--pendientes", type=int, default=1)
    p.add_argument("--intervalo", type=int, default=1)
    a = p.parse_args()

    estado = Estado(a)
    registro = open(os.path.join(a.carpeta, "peticiones.log"), "a", buffering=1)
    cerrojo_registro = threading.Lock()

    class Atencion(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def anotar(self, campos, estado_http, resultado):
            linea = {"metodo": self.command, "ruta": urllib.parse.urlsplit(self.path).path}
            for clave in ("grant_type", "client_id", "scope", "refresh_token", "code_verifier"):
                if clave in campos:
                    linea[clave] = campos[clave]
            linea["secreto"] = "client_secret" in campos
            linea.update(estado=estado_http, resultado=resultado)
            with cerrojo_registro:
                registro.write(json.dumps(linea) + "\n")

        def responder(self, estado_http, cuerpo, campos, resultado, cabeceras=()):
            datos = json.dumps(cuerpo).encode() if cuerpo is not None else b""
            self.send_response(estado_http)
            if cuerpo is not None:
                self.send_header("Content-Type", "application/json")
            for nombre, valor in cabeceras:
                self.send_header(nombre, valor)
            self.send_header("Content-Length", str(len(datos)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(datos)
            self.anotar(campos, estado_http, resultado)

        def fallo(self, campos, error, estado_http=400):
            self.responder(estado_http, {"error": error, "error_description": "prueba: " + error}, campos, error)

        def formulario(self):
            largo = int(self.headers.get("Content-Length") or 0)
            tipo = self.headers.get("Content-Type", "")
            texto = self.rfile.read(largo).decode()
            campos = {k: v[-1] for k, v in urllib.parse.parse_qs(texto, keep_blank_values=True).items()}
            return campos, tipo.split(";")[0].strip() == "application/x-www-form-urlencoded"

        def cliente_valido(self, campos, con_secreto):
            if a.cliente is not None and campos.get("client_id") != a.cliente:
                return False
            return not con_secreto or a.secreto is None or campos.get("client_secret") == a.secreto

        def do_GET(self):
            partes = urllib.parse.urlsplit(self.path)
            campos = {k: v[-1] for k, v in urllib.parse.parse_qs(partes.query).items()}
            ajustes = comportamiento(a.carpeta)
            if "estado_http" in ajustes:
                return self.responder(int(ajustes["estado_http"]), None, campos, "estado_http")
            if partes.path != "/autorizar":
                return self.responder(404, None, campos, "no_existe")
            destino = campos.get("redirect_uri", "")
            anfitrion = urllib.parse.urlsplit(destino).hostname
            if (not self.cliente_valido(campos, False) or campos.get("response_type") != "code"
                    or anfitrion not in ("127.0.0.1", "localhost", "::1")
                    or campos.get("code_challenge_method") != "S256" or not campos.get("code_challenge")):
                return self.fallo(campos, "invalid_request")
            respuesta = {"state": campos.get("state", "")}
            if ajustes.get("denegar"):
                respuesta["error"] = "access_denied"
                resultado = "access_denied"
            else:
                codigo = secrets.token_urlsafe(16)
                with estado.cerrojo:
                    estado.codigos[codigo] = {"desafio": campos["code_challenge"], "redirect_uri": destino,
                                              "alcance": campos.get("scope", "")}
                respuesta["code"] = codigo
                resultado = "ok"
            separador = "&" if "?" in destino else "?"
            ubicacion = destino + separador + urllib.parse.urlencode(respuesta)
            self.responder(302, None, campos, resultado, [("Location", ubicacion)])

        def do_POST(self):
            campos, es_formulario = self.formulario()
            ajustes = comportamiento(a.carpeta)
            ruta = urllib.parse.urlsplit(self.path).path
            if "estado_http" in ajustes:
                return self.responder(int(ajustes["estado_http"]), None, campos, "estado_http")
            if not es_formulario:
                return self.fallo(campos, "invalid_request")
            if ruta == "/dispositivo":
                if not self.cliente_valido(campos, False):
                    return self.fallo(campos, "invalid_client", 401)
                codigo = secrets.token_urlsafe(24)
                sondeos = ajustes.get("sondeos", ["authorization_pending"] * a.pendientes)
                with estado.cerrojo:
                    estado.dispositivos[codigo] = {"sondeos": list(sondeos), "alcance": campos.get("scope", "")}
                base = "http://127.0.0.1:%d" % self.server.server_address[1]
                return self.responder(200, {
                    "device_code": codigo, "user_code": "PRUE-BA%02d" % (len(estado.dispositivos) % 100),
                    "verification_uri": base + "/activar", "verification_url": base + "/activar",
                    "expires_in": 900, "interval": a.intervalo}, campos, "ok")
            if ruta != "/token":
                return self.responder(404, None, campos, "no_existe")
            if ajustes.get("retraso"):
                time.sleep(float(ajustes["retraso"]))
            if not self.cliente_valido(campos, True):
                return self.fallo(campos, "invalid_client", 401)
            tipo = campos.get("grant_type")
            with estado.cerrojo:
                if tipo == DISPOSITIVO:
                    dispositivo = estado.dispositivos.get(campos.get("device_code"))
                    if dispositivo is None:
                        return self.fallo(campos, "invalid_grant")
                    if dispositivo["sondeos"]:
                        error = dispositivo["sondeos"].pop(0)
                        if error in ("access_denied", "expired_token"):
                            del estado.dispositivos[campos["device_code"]]
                        return self.fallo(campos, error)
                    del estado.dispositivos[campos["device_code"]]
                    return self.responder(200, estado.emitir(dispositivo["alcance"], ajustes), campos, "ok")
                if tipo == "authorization_code":
                    codigo = estado.codigos.pop(campos.get("code"), None)
                    verificador = campos.get("code_verifier", "").encode()
                    desafio = base64.urlsafe_b64encode(hashlib.sha256(verificador).digest()).rstrip(b"=").decode()
                    if (codigo is None or codigo["desafio"] != desafio
                            or codigo["redirect_uri"] != campos.get("redirect_uri")):
                        return self.fallo(campos, "invalid_grant")
                    return self.responder(200, estado.emitir(codigo["alcance"], ajustes), campos, "ok")
                if tipo == "refresh_token":
                    if ajustes.get("revocado"):
                        estado.renovaciones.clear()
                    renovacion = campos.get("refresh_token")
                    if renovacion not in estado.renovaciones:
                        return self.fallo(campos, "invalid_grant")
                    alcance = estado.renovaciones[renovacion]
                    return self.responder(200, estado.emitir(alcance, ajustes, renovacion), campos, "ok")
            return self.fallo(campos, "unsupported_grant_type")

    servidor = ThreadingHTTPServer(("127.0.0.1", 0), Atencion)
    servidor.daemon_threads = True

    def esperar_entrada():
        while sys.stdin.buffer.read1(4096):
            pass
        servidor.shutdown()
    threading.Thread(target=esperar_entrada, daemon=True).start()

    print(servidor.server_address[1], flush=True)
    try:
        servidor.serve_forever(poll_interval=0.1)
    finally:
        servidor.server_close()


if __name__ == "__main__":
    main()
