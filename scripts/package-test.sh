#!/usr/bin/env bash
# Builds the Debian package of a build folder, checks what it holds, validates its desktop
# entry, AppStream data and itself (lintian: no errors, no warnings, no hardening tags),
# unpacks it into a scratch root and runs the installed programs there: registration, the
# launcher, vantel-batch and its examples, the console's window under a virtual display;
# verifies the controller's systemd user units.
#   scripts/package-test.sh BUILD_DIR VERSION
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
version=$2
id=io.github.vantel.Vantel

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package-test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$tmp/out/vantel_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

# The control fields: the version is the project's, the library dependencies come from the
# binaries.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = devel ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libwxgtk3.2 libsqlite3 libfmt zlib1g python3-grpcio python3-protobuf; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/list"
expected=(
  /usr/bin/vantel /usr/bin/vantel-batch /usr/bin/vantel-send /usr/bin/vantel-launch /usr/bin/vantel-controller
  /usr/bin/vantel-remote.so
  /usr/lib/systemd/user/vantel-controller.socket /usr/lib/systemd/user/vantel-controller.service
  /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$id.svg
  /usr/share/doc/vantel/copyright /usr/share/doc/vantel/changelog.gz
  /usr/share/locale/en/LC_MESSAGES/vantel.mo
  /usr/share/vantel/controller.proto /usr/lib/python3/dist-packages/vantel/controller_pb2_grpc.py
  /usr/lib/python3/dist-packages/vantel/pytest_plugin.py
  /usr/lib/python3/dist-packages/vantel-$version.dist-info/entry_points.txt
)
for size in 16 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
# Documentation over 4 kB gzipped, but images and the examples, which run where they lie.
over4k() { [ "$(stat -c %s "$1")" -gt 4096 ]; }
if over4k "$src/README.md"; then expected+=(/usr/share/doc/vantel/README.md.gz); else expected+=(/usr/share/doc/vantel/README.md); fi
for f in "$src"/docs/*.md; do
  if over4k "$f"; then expected+=("/usr/share/doc/vantel/docs/$(basename "$f").gz"); else expected+=("/usr/share/doc/vantel/docs/$(basename "$f")"); fi
done
for f in "$src"/docs/*.png; do expected+=("/usr/share/doc/vantel/docs/$(basename "$f")"); done
for f in "$src"/examples/batch/*; do expected+=("/usr/share/doc/vantel/examples/$(basename "$f")"); done
for f in "$src"/docs/man/*.scd; do
  [ -e "$f" ] || continue
  # Compressed or not, as the man-page build chooses.
  grep -q "^/usr/share/man/man1/$(basename "${f%.scd}")" "$tmp/list" || fail "the package lacks the man page of $f"
done
for tool in vantel-batch vantel-send vantel-controller; do
  [ -e "$src/completions/$tool" ] && expected+=("/usr/share/bash-completion/completions/$tool")
done
for path in "${expected[@]}"; do
  grep -qx -- "$path" "$tmp/list" || fail "the package lacks $path"
done

# lintian's errors and warnings fail the test, and so do its notes on hardening; the rest of
# its notes are shown.
lintian -I --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
cat "$tmp/lintian"
if grep -q '^[EW]:' "$tmp/lintian"; then fail "lintian reports errors or warnings"; fi
if grep -q ' hardening-' "$tmp/lintian"; then fail "lintian: the executables lack hardening"; fi

root=$tmp/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
big=$(cd "$root/usr/share/doc" && find . -type f -size +4k ! -name '*.gz' ! -name '*.png' ! -name copyright ! -path './vantel/examples/*')
[ -z "$big" ] || fail "documentation over 4 kB left uncompressed: $big"
# gzip -n: no name, no time stamp (flags and mtime zero).
for gz in $(find "$root/usr/share/doc" "$root/usr/share/man" -name '*.gz'); do
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')" = 0000000000 ] || fail "${gz#"$root"} carries a name or time (not gzip -n)"
done
# The man pages carry the release's date, the one the AppStream data gives, not the build's.
release=$(sed -n 's/.*<release version="[^"]*" date="\([0-9-]*\)".*/\1/p' "$root/usr/share/metainfo/$id.metainfo.xml")
[ -n "$release" ] || fail "no release date in the AppStream data"
for page in "$root"/usr/share/man/man1/*; do
  dated=$(zcat -f "$page" | sed -n 's/^\.TH "[^"]*" "[^"]*" "\([^"]*\)".*/\1/p')
  [ "$dated" = "$release" ] || fail "$(basename "$page") is dated \"$dated\", the release $release"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "AppStream data"
for exe in vantel vantel-batch vantel-send vantel-remote.so; do
  file -b "$root/usr/bin/$exe" | grep -q ', stripped' || fail "$exe is not stripped"
  ! grep -qF "$src" "$root/usr/bin/$exe" || fail "$exe names the source or build tree"
done

# The user units start the packaged controller, whatever prefix the build was configured
# with, and systemd reads them without a complaint (their ExecStart pointed into the scratch
# root: --root does not reach user units).
units=$root/usr/lib/systemd/user
grep -qx 'ExecStart=/usr/bin/vantel-controller' "$units/vantel-controller.service" ||
  fail "the service starts $(grep '^ExecStart=' "$units/vantel-controller.service")"
mkdir "$tmp/units" "$tmp/runtime"
cp "$units/vantel-controller.socket" "$tmp/units/"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$units/vantel-controller.service" >"$tmp/units/vantel-controller.service"
XDG_RUNTIME_DIR=$tmp/runtime systemd-analyze --user --man=no verify "$tmp/units/vantel-controller.socket" \
  "$tmp/units/vantel-controller.service" || fail "systemd-analyze verify: the user units"

# Without a display, with scratch stores, from a scratch folder.
export VANTEL_REGISTRY=$tmp/store/user.db VANTEL_MACHINE_REGISTRY=$tmp/store/machine.db TZ=UTC
mkdir -p "$tmp/store" "$tmp/a" "$tmp/b"
unset DISPLAY WAYLAND_DISPLAY
cd "$tmp/a"
registered() { sqlite3 "$VANTEL_REGISTRY" "SELECT data FROM reg_value WHERE key='Plexa.Vantel' AND name=''"; }
app_paths() { sqlite3 "$VANTEL_MACHINE_REGISTRY" "SELECT data FROM reg_value WHERE name='Path'"; }

[ "$("$root/usr/bin/vantel-batch" --version)" = "vantel-batch $version" ] || fail "vantel-batch --version"
[ -z "$("$root/usr/bin/vantel-batch" --registered)" ] || fail "registered before registration"

"$root/usr/bin/vantel" /RegServer || fail "vantel /RegServer: exit $?"
[ "$(registered)" = "$version" ] || fail "the store holds \"$(registered)\" after /RegServer"
[ "$("$root/usr/bin/vantel-batch" --registered)" = "$version" ] || fail "vantel-batch --registered"

# The launcher registers only a version the store does not hold, then starts the console
# (which, with no display, says so and ends with 1). A registration appends the current
# folder to the App Paths list, so a start from another folder shows whether it ran.
paths=$(app_paths)
cd "$tmp/b"
status=0
"$root/usr/bin/vantel-launch" 2>"$tmp/launch.err" || status=$?
[ "$status" = 1 ] && grep -q 'no display' "$tmp/launch.err" || fail "launcher did not start vantel: $(cat "$tmp/launch.err")"
[ "$(app_paths)" = "$paths" ] || fail "launcher registered a registered version again"
"$root/usr/bin/vantel" /UnregServer
"$root/usr/bin/vantel-launch" 2>/dev/null || true
[ "$(registered)" = "$version" ] || fail "launcher did not register"
[ "$(app_paths)" = "$paths;$tmp/b" ] || fail "launcher registration: Path is \"$(app_paths)\""

# The scenarios from the installed program, as the batch tests run them from the build.
status=0
TMPDIR=$tmp "$root/usr/bin/vantel-batch" --check "$src/tests/batch" >"$tmp/check.txt" || status=$?
[ "$status" = 0 ] || { cat "$tmp/check.txt"; fail "installed vantel-batch --check: exit $status"; }
# The examples as the man page runs them, where the package puts them: every one passes, and
# the folder stays as it was (read-only to whoever can be refused).
examples=$root/usr/share/doc/vantel/examples
chmod -R a-w "$examples"
snapshot() { (cd "$examples" && find . -printf '%p %s %m\n' | sort && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot)
cases=$(ls "$src"/examples/batch/*.vbs | sed 's|.*/||; s/\(\.[0-9]*\)\?\.vbs$//' | sort -u | wc -l)
status=0
TMPDIR=$tmp "$root/usr/bin/vantel-batch" --check "$examples" >"$tmp/examples.txt" || status=$?
[ "$status" = 0 ] && [ "$(tail -n1 "$tmp/examples.txt")" = "$cases passed, 0 failed" ] ||
  { cat "$tmp/examples.txt"; fail "the installed examples: exit $status"; }
[ "$(snapshot)" = "$before" ] || fail "vantel-batch --check wrote into $examples"
# The Python client as installed: its pytest plugin comes through the entry point alone (no -p),
# against the installed vantel-controller.
status=0
PYTHONPATH=$root/usr/lib/python3/dist-packages VANTEL_CONTROLLER=$root/usr/bin/vantel-controller PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -p no:cacheprovider -q "$src/examples/python/test_first.py" >"$tmp/pytest.txt" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$tmp/pytest.txt"; fail "the installed Python client's example: exit $status"; }

# The installed console's window under a virtual display. Its class is the desktop entry's
# StartupWMClass, which ties the window to its launcher; its icons are the installed theme's
# (sizes the drawn set lacks among them; GDK leaves out what exceeds an X request), or the
# drawn ones (16 and 32) where no theme has it. Prints the window's class, then its icon sizes.
window() {
  mkdir -p "$tmp/home"
  HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config XDG_DATA_HOME=$tmp/home/data XDG_STATE_HOME=$tmp/home/state \
    XDG_CACHE_HOME=$tmp/home/cache XDG_DATA_DIRS=$1 NO_AT_BRIDGE=1 VANTEL_JOURNAL=off \
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
      "$1" & pid=$!
      win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name Vantel 2>/dev/null | head -n1)
      if [ -n "$win" ]; then
        xprop -id "$win" WM_CLASS
        xprop -id "$win" _NET_WM_ICON | grep -o "Icon ([0-9]* x" | tr -dc "0-9\n" | sort -n | xargs
      fi
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
      [ -n "$win" ] || { echo "no window of $1 within 60 s" >&2; exit 1; }' _ "$root/usr/bin/vantel"
}
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$id.desktop")
[ -n "$wmclass" ] || fail "the desktop entry has no StartupWMClass"
# A system without the package: the theme and the MIME data GTK needs, no icon of Vantel's.
mkdir -p "$tmp/no-icons/icons/hicolor"
ln -s /usr/share/mime "$tmp/no-icons/mime"
ln -s /usr/share/icons/hicolor/index.theme "$tmp/no-icons/icons/hicolor/index.theme"
themed=$(window "$root/usr/share:$tmp/no-icons") || fail "the installed console showed no window"
drawn=$(window "$tmp/no-icons") || fail "the installed console showed no window"
[[ $(head -n1 <<<"$themed") == *", \"$wmclass\"" ]] || fail "the window's class: $(head -n1 <<<"$themed"), the desktop entry's: $wmclass"
[[ " $(tail -n1 <<<"$themed") " == *" 16 32 48 "* ]] || fail "the window's icons with the theme: $(tail -n1 <<<"$themed")"
[ "$(tail -n1 <<<"$drawn")" = "16 32" ] || fail "the window's icons without the theme: $(tail -n1 <<<"$drawn")"

# The installed console against the installed controller: its remote link comes from the
# module beside it, which no search path names; the session's journal says it connected.
# The console itself links none of the wire's libraries.
! ldd "$root/usr/bin/vantel" | grep -q 'libgrpc' || fail "vantel links gRPC itself"
mkdir -p "$tmp/linked/state"
"$root/usr/bin/vantel-controller" --listen "unix:$tmp/linked/c.sock" >"$tmp/linked/controller.log" 2>&1 &
controller=$!
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config XDG_STATE_HOME=$tmp/linked/state XDG_CACHE_HOME=$tmp/home/cache \
  NO_AT_BRIDGE=1 VANTEL_LINK=unix:$tmp/linked/c.sock xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" & pid=$!
    win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name PLEXA-Vantel 2>/dev/null | head -n1)
    kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    [ -n "$win" ] || { echo "no console window of $1 within 60 s" >&2; exit 1; }' _ "$root/usr/bin/vantel" ||
  { kill "$controller"; fail "the installed console showed no window on a controller"; }
kill "$controller"; wait "$controller" 2>/dev/null || true
grep -qs ': verbunden' "$tmp"/linked/state/vantel/journal/*.jsonl ||
  fail "the installed console did not connect: $(cat "$tmp"/linked/state/vantel/journal/*.jsonl 2>/dev/null | grep -m3 Controller)"

echo "package-test: $(basename "$deb") passes"
