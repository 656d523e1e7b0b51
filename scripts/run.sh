#!/bin/bash
# The main job: builds everything, makes a GPT boot disk with an ESP holding
# the reference platform (boot application, firmware volume with Penlow and
# the firmware-application stand-ins, the scenario's files), copies OVMF's
# variable store for this run and boots QEMU with the Startup Menu on this
# terminal (the serial console), and in a window when $DISPLAY is set.
#
#   scripts/run.sh [SCENARIO_FOLDER]     default: scenarios/default
#   scripts/run.sh --smoke               the SmokeHello image instead
#   scripts/run.sh --secure-boot [...]   the same on OVMF's Secure Boot build
#                                        (Debian's test key enrolled) with the
#                                        signed images
#
# Continue Boot goes on with OVMF's own boot. The run ends when the machine
# powers off; Ctrl-A x quits QEMU early, Ctrl-A c switches to its monitor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OQ_BUILD_DIR:-$root/build}
export OQ_BUILD_DIR=$build

"$root/scripts/build.sh"

# The machine comes from the uefi_vm package in scripts/.
export PYTHONPATH=$root/scripts${PYTHONPATH:+:$PYTHONPATH}
secure=()
images=$build/uefi/platform
if [[ ${1:-} == --secure-boot ]]; then
  secure=(--secure-boot)
  images=$images/signed
  shift
fi
if [[ ${1:-} == --smoke ]]; then
  exec python3 -m uefi_vm "$images/SmokeHello.efi" --workdir "$build/run" "${secure[@]}"
fi
scenario=${1:-$root/scenarios/default}
exec python3 -m uefi_vm --platform "$build" --scenario "$scenario" --workdir "$build/run" "${secure[@]}"
