// Tarvik's code linked into the test program, for what no protocol of the
// started image reaches yet (the boot manager finds RegisterMeHotkeys in
// BdsHookTable) and for the PCH class on its own (the started image reads it
// only inside the remote boot and the USB port filter). The test program plays
// Tarvik's image: each test starts from the module state's start values and
// runs the entry point proper on the test's machine.
#pragma once

#include "MeState.h"
#include "TarvikMachine.h"
#include "TarvikStartUp.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {

class LinkedTarvikTest : public TarvikTest {
 protected:
  LinkedTarvikTest() { gMe = kMeStartState; }

  // Tarvik's entry point proper, run as the test program's image.
  EFI_STATUS RunEntryPoint() {
    EFI_STATUS Status = TarvikEntryPoint(fw.ImageHandle(), fw.SystemTable());
    for (EFI_GUID *Guid : {&gStartupMenuExtensionF4Guid, &gStartupMenuExtensionF6Guid}) {
      if (StartupMenuExtension *R = Record(*Guid); R != nullptr && fw.Pool().IsLive(R)) {
        fw.Pool().Keep(R);
      }
    }
    return Status;
  }
};

}  // namespace tarviktest
