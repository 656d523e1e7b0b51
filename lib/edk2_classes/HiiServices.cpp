#include "HiiLib.h"
#include "LibConstructors.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
EFI_HII_STRING_PROTOCOL *gHiiString;

namespace {

template <class T> VOID Locate(EFI_GUID *Guid, T **Interface) {
  if (*Interface == NULL && gBS != NULL) {
    *Interface = LocateInterface<T>(Guid);
  }
}

}  // namespace

VOID HiiLibConstructor() {
  gHiiDatabase = NULL;
  gHiiString = NULL;
  // A driver may start before the HII database; that is not an error, the
  // protocols are looked for again when first needed.
  HiiProtocolsReady();
}

BOOLEAN HiiProtocolsReady() {
  Locate(&gEfiHiiDatabaseProtocolGuid, &gHiiDatabase);
  Locate(&gEfiHiiStringProtocolGuid, &gHiiString);
  return gHiiDatabase != NULL && gHiiString != NULL;
}
