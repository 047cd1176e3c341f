#!/usr/bin/env bash
# The boundary between LQXOCR and the projvault library, as the loader sees it.
# usage: tst_vault_boundary.sh LIBPROJVAULT LQXOCR RECORDS_HEADER
set -uo pipefail
lib=$1 app=$2 header=$3
failures=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "PASS: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Exactly one defined dynamic symbol: the bridge function under its mangled name.
nm -D --defined-only "$lib" >"$work/defined"
nm -DC --defined-only "$lib" >"$work/demangled"
check "libprojvault.so defines exactly one dynamic symbol" test "$(wc -l <"$work/defined")" -eq 1
check "the one symbol is the mangled bridge function" \
  grep -Eq ' T _Z28getVaultMy_video_subORC_ListNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS4_$' "$work/defined"
check "it demangles to getVaultMy_video_subORC_List(std::string, std::string&)" \
  grep -Fq 'getVaultMy_video_subORC_List(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)' "$work/demangled"

# Nothing of Qt inside the library, and no property-list library: it reads them itself.
readelf -d "$lib" >"$work/lib-dynamic"
check "libprojvault.so needs no Qt" bash -c "! grep -q 'libQt' '$work/lib-dynamic'"
check "libprojvault.so needs no libplist" bash -c "! grep -q 'libplist' '$work/lib-dynamic'"
check "the records header includes standard headers only" \
  bash -c "! grep -E '^#include' '$header' | grep -vE '^#include <(cstdint|string|vector)>$'"

# LQXOCR loads the library at start through its run-path, and really calls into it.
readelf -d "$app" >"$work/app-dynamic"
check "LQXOCR needs libprojvault.so" grep -q 'NEEDED.*\[libprojvault\.so\]' "$work/app-dynamic"
check "LQXOCR has the run-path \$ORIGIN/../lib" grep -Eq '(RUNPATH|RPATH).*\$ORIGIN/\.\./lib' "$work/app-dynamic"
check "LQXOCR imports the bridge function" \
  bash -c "nm -D --undefined-only '$app' | grep -q 'getVaultMy_video_subORC_List'"

# It starts from the build tree without LD_LIBRARY_PATH (its help ends the process at once).
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/kelvo" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[rest]\nport=%s\n' "$port" >"$XDG_CONFIG_HOME/kelvo/lqxocr.conf"
env -u LD_LIBRARY_PATH "$app" --help >"$work/help" 2>&1
check "LQXOCR starts without LD_LIBRARY_PATH" test $? -eq 0
check "and prints its help" grep -q -- '--input' "$work/help"

# Without the library beside it, it does not start.
mkdir -p "$work/alone/bin"
cp "$app" "$work/alone/bin/LQXOCR"
env -u LD_LIBRARY_PATH "$work/alone/bin/LQXOCR" --help >"$work/alone.out" 2>&1
check "without libprojvault.so it does not start" test $? -ne 0
check "and the loader names the library" grep -q 'libprojvault\.so' "$work/alone.out"

exit $((failures > 0))
