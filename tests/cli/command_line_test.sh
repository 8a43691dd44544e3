#!/usr/bin/env bash
# Every executable as a shell user meets it: --help and --version without a display and
# before any registration, "--" ending the options, a file error with its reason, and the
# completion of a folder whose name has a blank.
#   tests/cli/command_line_test.sh BIN_DIR SOURCE_DIR VERSION
set -uo pipefail
bin=$1 src=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The launcher finds its programs beside itself, as in /usr/bin.
mkdir "$tmp/bin"
for exe in vantel vantel-batch vantel-send vantel-controller; do ln -s "$bin/$exe" "$tmp/bin/$exe"; done
cp "$src/data/vantel-launch" "$tmp/bin/"

# A store that must stay untouched: neither answer may open it.
export VANTEL_REGISTRY=$tmp/store/registry.db VANTEL_MACHINE_REGISTRY=$tmp/store/machine.db
for exe in vantel vantel-batch vantel-send vantel-controller vantel-launch; do
  for option in --help --version; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/bin/$exe" $option 2>"$tmp/err")
    rc=$?
    [ $rc -eq 0 ] || fail "$exe $option: exit status $rc"
    [ -s "$tmp/err" ] && fail "$exe $option wrote to standard error: $(cat "$tmp/err")"
    case $option in
      --help) [[ $out == "usage: $exe "* ]] || fail "$exe --help: \"${out%%$'\n'*}\"" ;;
      --version) [ "$out" = "$exe $version" ] || fail "$exe --version: \"$out\"" ;;
    esac
  done
done
[ -e "$tmp/store" ] && fail "--help or --version touched the registry store"

# "--": what follows is a script, even when it looks like an option.
cd "$tmp"
printf '# nothing but a comment\n' >./-x.vbs
"$bin/vantel-batch" -- -x.vbs 2>"$tmp/err" || fail "vantel-batch -- -x.vbs: $(cat "$tmp/err")"
"$bin/vantel-batch" -x.vbs 2>"$tmp/err" && fail "vantel-batch -x.vbs ran as a script"
grep -q 'unknown option "-x"' "$tmp/err" || fail "vantel-batch -x.vbs: $(cat "$tmp/err")"

# A file error names the file and the system's reason.
"$bin/vantel-batch" "$tmp/missing.vbs" 2>"$tmp/err"
rc=$?
[ $rc -eq 2 ] || fail "vantel-batch missing.vbs: exit status $rc"
grep -qF "$tmp/missing.vbs: No such file or directory" "$tmp/err" || fail "vantel-batch missing.vbs: $(cat "$tmp/err")"

# The completion keeps a folder with a blank one word, and completes --link= values.
mkdir "$tmp/my checks"
reply=$(bash -c 'source "$1"; COMP_LINE="vantel-batch --check my\ ch"; COMP_POINT=${#COMP_LINE};
  COMP_WORDS=(vantel-batch --check "my\ ch"); COMP_CWORD=2; _vantel_batch 2>/dev/null; printf "[%s]" "${COMPREPLY[@]}"' \
  _ "$src/completions/vantel-batch")
[ "$reply" = "[my checks]" ] || fail "completing \"my\\ ch\": $reply"
reply=$(bash -c 'source "$1"; COMP_LINE="vantel-batch --link="; COMP_POINT=${#COMP_LINE};
  COMP_WORDS=(vantel-batch --link =); COMP_CWORD=2; _vantel_batch 2>/dev/null; printf "[%s]" "${COMPREPLY[@]}"' \
  _ "$src/completions/vantel-batch")
[ "$reply" = "[sim][script][unix:][tcp:]" ] || fail "completing \"--link=\": $reply"
touch "$tmp/my checks/controller.sock"
reply=$(bash -c 'source "$1"; COMP_LINE="vantel-batch --link=unix:$2/my\ checks/con"; COMP_POINT=${#COMP_LINE};
  COMP_WORDS=(vantel-batch --link = unix : "$2/my\ checks/con"); COMP_CWORD=5; _vantel_batch 2>/dev/null;
  printf "[%s]" "${COMPREPLY[@]}"' _ "$src/completions/vantel-batch" "$tmp")
[ "$reply" = "[$tmp/my checks/controller.sock]" ] || fail "completing \"--link=unix:…/con\": $reply"

[ $failures -eq 0 ] || exit 1
echo "command line: all checks passed"
