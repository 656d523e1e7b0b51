#!/bin/bash
# The main job: builds the images and boots them on OVMF under QEMU with the
# serial console on this terminal. Ends when the machine powers off; Ctrl-A x
# quits QEMU early, Ctrl-A c switches to its monitor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OQ_BUILD_DIR:-$root/build}
export OQ_BUILD_DIR=$build

"$root/scripts/build.sh"

exec python3 "$root/scripts/uefi_vm.py" "$build/uefi/platform/SmokeHello.efi" \
  --workdir "$build/run"
