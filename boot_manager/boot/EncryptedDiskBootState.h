// The platform's boot state around the boot of a disk that carries an
// encrypted volume. On factory-flagged machines whose platform asks for it,
// the state is switched to BOOT_STATE_ENCRYPTED_DISK_BOOT for the boot and
// the remembered state is put back when the boot comes back. Internal to the
// boot routine.
#pragma once

#include "Uefi.h"

struct BootStateSwitch {
  BOOLEAN Switched;
  UINT32 Remembered;
};

// Switches the state when FactoryConfigFlags carries the factory flag, the
// platform setting allows it and BootStateProtocol is installed. A state that
// cannot be read is not switched, since it could not be put back.
VOID SwitchBootStateForEncryptedDisk(BootStateSwitch *Switch);

// Puts the remembered state back when the switch happened.
VOID RestoreBootState(BootStateSwitch *Switch);

// Forgets the located BootStateProtocol (see ForgetDisplayOwnership).
VOID ForgetBootStateProtocol();
