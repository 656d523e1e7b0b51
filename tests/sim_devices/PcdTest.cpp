// Both PCD protocols over one database, and lib's PcdLib on top of them.
#include "Bytes.h"
#include "Pcd.h"
#include "PcdLib.h"
#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Both spaces hold tokens that are reached by GUID and number together. The constructor fills this
// one before kAuthSpace, and the walk over the spaces expects them in that order.
const EFI_GUID kMenuSpace = sim::GuidFromText("26d5f293-057a-4994-9181-c217c826d359");
const EFI_GUID kAuthSpace = sim::GuidFromText("3d91b1e8-ae2d-4eb9-89ae-2689566645d1");

class PcdTest : public sim::SimTest {
 protected:
  // Runs afresh for each test, so writes made in one test don't reach the next. Pcd is a member
  // and is built from fw before this body, which is why both protocols can already be located
  // here.
  PcdTest() {
    Pcd.SetBool(18, true);
    Pcd.SetBool(319, false);
    Pcd.Set32(0x500, 0x12345678);
    // Three bytes now, with room for eight. The limit decides which later SetPtr sizes are
    // accepted.
    Pcd.SetPtr(0x600, {1, 2, 3}, 8);
    Pcd.SetBoolEx(kMenuSpace, 0x40000004, true);
    Pcd.SetBoolEx(kAuthSpace, 0x20000022, false);
    EXPECT_EQ(gBS->LocateProtocol(&gPcdProtocolGuid, nullptr, (VOID **)&Edk), EFI_SUCCESS);
    EXPECT_EQ(gBS->LocateProtocol(&gEfiPcdProtocolGuid, nullptr, (VOID **)&Pi), EFI_SUCCESS);
  }
  sim::PcdDatabase Pcd{fw};
  PCD_PROTOCOL *Edk = nullptr;
  EFI_PCD_PROTOCOL *Pi = nullptr;
};

TEST_F(PcdTest, TokensReadAndWriteWithTheirWidths) {
  EXPECT_TRUE(Edk->GetBool(18));
  EXPECT_FALSE(Edk->GetBool(317));  // not held: FALSE without harm
  EXPECT_EQ(Edk->Get32(0x500), 0x12345678u);
  EXPECT_EQ(Edk->GetSize(0x500), 4u);
  EXPECT_TRUE(Pi->GetBool(&kMenuSpace, 0x40000004));
  EXPECT_TRUE(Edk->GetBoolEx(&kMenuSpace, 0x40000004));
  EXPECT_FALSE(Pi->GetBool(&kMenuSpace, 0x40000005));

  EXPECT_EQ(Edk->SetBool(319, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Pcd.Bool(319), true);
  EXPECT_EQ(Edk->SetBool(320, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(Pi->SetBool(&kAuthSpace, 0x20000022, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Pcd.BoolEx(kAuthSpace, 0x20000022), true);
  auto Writes = Pcd.Writes();
  // The refused write to token 320 is logged along with the two that worked, which makes three
  // entries in call order.
  ASSERT_EQ(Writes.size(), 3u);
  EXPECT_EQ(Writes[0].Token, 319u);
  EXPECT_EQ(Writes[1].Status, EFI_NOT_FOUND);
  EXPECT_TRUE(Writes[2].ByGuid);

  // A pointer token takes up to its maximum size.
  auto *P = static_cast<uint8_t *>(Edk->GetPtr(0x600));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P[2], 3);
  // Nine bytes are one more than the token's maximum of eight, so the write is refused and Size
  // comes back as 8, the largest size that fits.
  uint8_t Big[9] = {};
  UINTN Size = sizeof(Big);
  EXPECT_EQ(Edk->SetPtr(0x600, &Size, Big), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Size, 8u);
  Size = 2;
  EXPECT_EQ(Edk->SetPtr(0x600, &Size, Big), EFI_SUCCESS);
  // The shorter write also shortens the value: two zero bytes remain and the old third byte is
  // gone.
  EXPECT_EQ(Pcd.Value(Pcd.DefaultSpace(), 0x600), (std::vector<uint8_t>{0, 0}));

  // The wrong width is the caller's fault.
  sim::FaultCollector Collect;
  Edk->Get8(0x500);
  EXPECT_EQ(Edk->Set16(0x500, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Collect.Faults().size(), 2u);
}

TEST_F(PcdTest, TokensAndSpacesAreWalked) {
  std::vector<UINTN> Tokens;
  // T is both input and output: 0 starts the walk, and each successful call replaces it with the
  // next token. The null GUID keeps the walk in the default space, so the tokens set with
  // SetBoolEx don't appear.
  for (UINTN T = 0; Edk->GetNextToken(nullptr, &T) == EFI_SUCCESS;) {
    Tokens.push_back(T);
  }
  EXPECT_EQ(Tokens, (std::vector<UINTN>{18, 319, 0x500, 0x600}));
  std::vector<uint32_t> Spaces;
  // A null G asks for the first space. The default space is not among the results.
  for (const EFI_GUID *G = nullptr; Pi->GetNextTokenSpace(&G) == EFI_SUCCESS;) {
    Spaces.push_back(G->Data1);
  }
  EXPECT_EQ(Spaces, (std::vector<uint32_t>{kMenuSpace.Data1, kAuthSpace.Data1}));
}

TEST_F(PcdTest, LibReachesBothProtocols) {
  EXPECT_TRUE(LibPcdGetBool(18));
  EXPECT_EQ(LibPcdGet32(0x500), 0x12345678u);
  EXPECT_EQ(LibPcdSetBoolS(319, TRUE), RETURN_SUCCESS);
  EXPECT_EQ(Pcd.Bool(319), true);
  EXPECT_TRUE(LibPcdGetExBool(&kMenuSpace, 0x40000004));
  EXPECT_EQ(LibPcdSetExBoolS(&kAuthSpace, 0x20000022, TRUE), RETURN_SUCCESS);
  EXPECT_EQ(Pcd.BoolEx(kAuthSpace, 0x20000022), true);
  EXPECT_FALSE(LibPcdGetExBool(&kAuthSpace, 1));
}

// Declares no PcdDatabase, unlike PcdTest, so the library has no seeded tokens to read.
class PcdlessTest : public sim::SimTest {};

TEST_F(PcdlessTest, WithoutADatabaseLibReadsFalse) {
  EXPECT_FALSE(LibPcdGetBool(18));
  EXPECT_FALSE(LibPcdGetExBool(&kMenuSpace, 0x40000004));
  // Only failure is required here; the exact error code is left open.
  EXPECT_NE(LibPcdSetBoolS(18, TRUE), RETURN_SUCCESS);
}

}  // namespace
