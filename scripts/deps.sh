#!/bin/bash
# Installs the build and test tools this project needs on Debian 12, only the
# ones that are missing. A machine that has them all is left alone and needs
# no network.
set -euo pipefail

# package|check: a command name, or a path (glob allowed) that must exist.
wanted=(
  "clang|clang++"
  "lld|lld-link"
  "llvm|llvm-readobj"
  "cmake|cmake"
  "ninja-build|ninja"
  "libgtest-dev|/usr/include/gtest/gtest.h"
  "libgmock-dev|/usr/include/gmock/gmock.h"
  "libbenchmark-dev|/usr/include/benchmark/benchmark.h"
  "libclang-rt-14-dev|/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
  "qemu-system-x86|qemu-system-x86_64"
  "ovmf|/usr/share/OVMF/OVMF_CODE_4M.fd"
  "mtools|mcopy"
  "xorriso|xorriso"
  "sbsigntool|sbsign"
  "openssl|openssl"
  "python3|python3"
  "unifont|/usr/share/unifont/unifont.hex"
)

present() {
  local check=$1
  if [[ $check == /* ]]; then
    compgen -G "$check" >/dev/null
  else
    command -v "$check" >/dev/null 2>&1
  fi
}

missing=()
for entry in "${wanted[@]}"; do
  pkg=${entry%%|*}
  check=${entry#*|}
  if ! present "$check"; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y "${missing[@]}"
