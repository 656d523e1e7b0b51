// The admission callback Tarvik registers with the USB port filter: USB
// mass storage is refused while USB boot is off (or its switch cannot be
// read), the redirection port of the PCH class admits a device only for a
// USB-redirection boot, and platform setting 334 follows the last device
// that got past the first checks.
#include <optional>
#include <string>

#include "PlatformSettings.h"
#include "RemoteBootMachine.h"
#include "VendorVariables.h"

namespace tarviktest {
namespace {

class UsbPortAdmissionTest : public sim::SimTest {};

// A USB interface descriptor (USB 2.0, table 9-12) of the class.
std::vector<uint8_t> Interface(UINT8 Class) { return {9, 4, 0, 0, 2, Class, 6, 0x50, 0}; }
constexpr UINT8 kMassStorage = 0x08;
constexpr UINT8 kHid = 0x03;

// The machine with the filter, Tarvik started and setting 334 declared.
struct FilterMachine : TarvikMachine {
  FilterMachine(sim::Firmware &F, UINT16 Lpc, std::optional<UINT8> UsbBoot, bool Usbr) : TarvikMachine(F), Filter(F) {
    SetLpcDeviceId(Lpc);
    if (UsbBoot) {
      SetVariable(OQ_BOOT_OPTIONS_VARIABLE_NAME, gOqVariableGuid, {1, 0, 0, 0, 1, *UsbBoot});
    }
    Amt.Set(sim::AmtQuery::UsbrBootRequested, Usbr);
    Asf.RequestBoot(0);
    Pcd.SetBool(PCD_ME_USBR_PORT_ADMITTED_TOKEN, false);
    EXPECT_EQ(StartTarvik(), EFI_SUCCESS);
    EXPECT_EQ(Filter.Calls.size(), 1u);
  }
  // The values written to setting 334 since the last call.
  std::vector<bool> Setting334() {
    std::vector<bool> Values;
    auto Writes = Pcd.Writes();
    for (size_t I = Seen_; I < Writes.size(); I++) {
      if (Writes[I].Token == PCD_ME_USBR_PORT_ADMITTED_TOKEN) {
        Values.push_back(Writes[I].Value.at(0) != 0);
      }
    }
    Seen_ = Writes.size();
    return Values;
  }

  sim::UsbPortFilterStandIn Filter;

 private:
  size_t Seen_ = 0;
};

TEST_F(UsbPortAdmissionTest, EachDeviceAsTheFilterAsksForIt) {
  struct Case {
    const char *Name;
    UINT16 Lpc;
    std::optional<UINT8> UsbBoot;  // nullopt: no OQ_BootOptions
    bool Usbr;
    std::optional<UINT8> Class;  // nullopt: no interface descriptor
    UINT8 Port;
    bool Admitted;
    std::vector<bool> Setting334;
    bool WithContext = true;
    bool WithDevice = true;
  } Cases[] = {
      {"mass storage, USB boot off", kPchClass2, 0, false, kMassStorage, 3, false, {}},
      {"mass storage, USB boot off, on the redirection port", kPchClass2, 0, true, kMassStorage, 11, false, {}},
      {"mass storage, no OQ_BootOptions", kPchClass2, std::nullopt, false, kMassStorage, 3, false, {}},
      {"mass storage, USB boot on", kPchClass2, 1, false, kMassStorage, 3, true, {false}},
      {"a keyboard, USB boot off", kPchClass2, 0, false, kHid, 3, true, {false}},
      {"no descriptor, no OQ_BootOptions", kPchClass2, std::nullopt, false, std::nullopt, 3, true, {false}},
      {"class 2, port 11, redirection boot", kPchClass2, 1, true, kMassStorage, 11, true, {true}},
      {"class 2, port 11, no redirection boot", kPchClass2, 1, false, kMassStorage, 11, false, {}},
      {"class 2, port 15 is an ordinary port", kPchClass2, 1, true, kMassStorage, 15, true, {false}},
      {"class 1, port 15, redirection boot", kPchClass1, 1, true, std::nullopt, 15, true, {true}},
      {"class 1, port 15, no redirection boot", kPchClass1, 1, false, std::nullopt, 15, false, {}},
      {"class 1, port 11 is an ordinary port", kPchClass1, 1, true, std::nullopt, 11, true, {false}},
      {"class 3, port 11: no redirection port", kPchClass3, 1, true, kMassStorage, 11, true, {false}},
      {"class 3, port 15: no redirection port", kPchClass3, 1, false, kMassStorage, 15, true, {false}},
      {"no filter context", kPchClass2, 0, false, kMassStorage, 11, true, {}, false, true},
      {"no device", kPchClass2, 0, false, kMassStorage, 11, true, {}, true, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      FilterMachine M(Fw, C.Lpc, C.UsbBoot, C.Usbr);
      std::optional<std::vector<uint8_t>> Descriptor;
      if (C.Class) {
        Descriptor = Interface(*C.Class);
      }
      EXPECT_EQ(M.Filter.Admit(Descriptor, C.Port, C.WithContext, C.WithDevice), C.Admitted);
      EXPECT_EQ(M.Setting334(), C.Setting334);
    });
  }
}

TEST_F(UsbPortAdmissionTest, Setting334FollowsTheLastDeviceExamined) {
  OnFreshMachine([&](sim::Firmware &Fw) {
    FilterMachine M(Fw, kPchClass2, 1, true);
    const std::pair<UINT8, bool> Devices[] = {{11, true}, {3, false}, {11, true}, {4, false}};
    for (auto [Port, Value] : Devices) {
      SCOPED_TRACE("port " + std::to_string(Port));
      EXPECT_EQ(M.Filter.Admit(Interface(kMassStorage), Port), true);
      EXPECT_EQ(M.Setting334(), std::vector<bool>{Value});
      EXPECT_EQ(M.Pcd.Bool(PCD_ME_USBR_PORT_ADMITTED_TOKEN), Value);
    }
  });
}

}  // namespace
}  // namespace tarviktest
