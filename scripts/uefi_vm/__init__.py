"""Runs the project's UEFI images on OVMF under QEMU.

One place for the disk layout and the QEMU command line, shared by
scripts/run.sh (serial console on the user's terminal, `python3 -m uefi_vm`)
and the QEMU tests (serial console to a log, a time bound, QMP when they
drive the keyboard), one module per concern:

  disk      FAT and GPT boot disks written from a {path on the ESP: host file} map
  scenario  that map for the reference platform: its images and a scenario folder
  machine   the QEMU q35 machine with OVMF, and one bounded boot of an image
  qmp       the QMP client that presses keys and takes screenshots
  console   the serial console's text without terminal escapes
  trace     the platform's trace port read back as events
  stamped   a character device read back with the host time of each chunk

Callers put scripts/ on the import path (CTest sets PYTHONPATH for the
tests; scripts in scripts/ find the package beside them) and import the
module they need: `from uefi_vm import disk, machine`.
"""
