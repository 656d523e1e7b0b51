// Tarvik's code linked into the test program, for tests that look at the
// module state behind an operation (the handled flags of the hotkeys, the
// cached PCH class) or set it, which the started image keeps to itself. The
// test program plays Tarvik's image: each test starts from the module
// state's start values and runs the entry point proper on the test's
// machine.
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
    KeepTarvikRecords(fw);
    return Status;
  }
};

}  // namespace tarviktest
