#!/bin/sh
# The installed desktop entry, service units and manual page, checked by the
# tools that read them.
. "$(dirname "$0")/comun.sh"

for f in share/applications/recepcion-email.desktop share/icons/hicolor/scalable/apps/recepcion-email.svg \
    share/man/man1/recepcion-email.1.gz share/man/man1/recepcion-sql.1.gz \
    lib/systemd/user/recepcion-email@.service lib/systemd/user/recepcion-email@.timer \
    share/recepcion-email/sqlserver/negocio.sql share/recepcion-email/mariadb/negocio.sql \
    share/recepcion-email/sqlserver/permisos.sql share/recepcion-email/mariadb/permisos.sql \
    share/doc/recepcion-email/copyright share/doc/recepcion-email/changelog.gz share/doc/recepcion-email/README.md; do
    test -f "$prefijo/$f" || fallar "falta $f"
done
for n in 16 24 32 48 64 128 256; do
    icono="$prefijo/share/icons/hicolor/${n}x$n/apps/recepcion-email.png"
    test -f "$icono" || fallar "falta el icono de $n"
done

desktop-file-validate "$prefijo/share/applications/recepcion-email.desktop"
# The entry starts the installed program by name.
grep -qx 'Exec=recepcion-email' "$prefijo/share/applications/recepcion-email.desktop" || fallar "Exec no es recepcion-email"

# Templates are verified as one account's instance, as the user enables them.
unidades="$raiz/unidades"
mkdir -p "$unidades"
for t in service timer; do
    cp "$prefijo/lib/systemd/user/recepcion-email@.$t" "$unidades/recepcion-email@ventas@empresa.test.$t"
done
servicio="$unidades/recepcion-email@ventas@empresa.test.service"
grep -qx "ExecStart=$prefijo/bin/recepcion-email --desatendido --recibir %i" "$servicio" ||
    fallar "el servicio no nombra el programa instalado"
# The parameter line (and its password) reaches the program in its
# environment: systemd would put an expanded variable in argv, which ps shows.
grep '^ExecStart=' "$servicio" | grep -q '\$' && fallar "el servicio pone una variable en los argumentos"
grep -qx 'EnvironmentFile=-%E/recepcion-email/servicio.conf' "$servicio" || fallar "el servicio no lee servicio.conf"
# Only the program's path was filled in: the unit's own name keeps its @s.
grep -q 'recepcion-email@ventas@empresa.test.service' "$servicio" || fallar "el comentario del servicio perdió sus @"
mkdir -m 700 "$raiz/ejecucion"
avisos=$(cd "$unidades" && XDG_RUNTIME_DIR="$raiz/ejecucion" systemd-analyze --user verify --man=no \
    recepcion-email@ventas@empresa.test.service recepcion-email@ventas@empresa.test.timer 2>&1) ||
    fallar "systemd-analyze: $avisos"
test -z "$avisos" || fallar "systemd-analyze: $avisos"

for pagina in recepcion-email recepcion-sql; do
    avisos=$(MANWIDTH=80 man --warnings -l "$prefijo/share/man/man1/$pagina.1.gz" 2>&1 >/dev/null)
    test -z "$avisos" || fallar "man $pagina: $avisos"
    MANWIDTH=80 man -l "$prefijo/share/man/man1/$pagina.1.gz" | grep -q 'ESTADO DE SALIDA' || fallar "man no muestra $pagina"
done
