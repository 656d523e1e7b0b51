/*
 * Builds both terminal paths from one template, so they differ only in the terminal type GUID.
 */
#include "SolTerminalPath.h"

#include "StaticDevicePath.h"

namespace {

constexpr SolTerminalPath SolPath(EFI_GUID TerminalType) {
  return {PciRootNode(0), PciNode(SOL_CONTROLLER_DEVICE, SOL_CONTROLLER_FUNCTION), UartNode(115200, 8, 1, 1),
          MessagingVendorNode(TerminalType), EndNode()};
}

}  // namespace

// constinit has the path built at compile time.
constinit const SolTerminalPath gSolTerminalVt100PlusPath = SolPath(DEVICE_PATH_MESSAGING_VT_100_PLUS);
constinit const SolTerminalPath gSolTerminalPcAnsiPath = SolPath(DEVICE_PATH_MESSAGING_PC_ANSI);
