// A minimal boot services table for the pure library tests: AllocatePool and
// FreePool on malloc, with a count of blocks still out, and a LocateProtocol
// that finds nothing. Everything that needs
// more of the firmware is tested against the simulator instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Uefi.h"

namespace testpool {

// Blocks allocated and not yet freed.
size_t Outstanding();
// Makes the next N allocations succeed and every later one fail, until
// Reset(); N < 0 means no limit.
void FailAfter(int N);
void Install();
// The table Install() puts in gBS, for a test's own system table.
EFI_BOOT_SERVICES *BootServices();
void Uninstall();

}  // namespace testpool

// Fixture: installs the table and checks after each test that every block
// handed out was given back.
class PoolTest : public ::testing::Test {
protected:
  void SetUp() override { testpool::Install(); }
  void TearDown() override {
    EXPECT_EQ(testpool::Outstanding(), 0u) << "pool blocks leaked";
    testpool::Uninstall();
  }
};

// UTF-8 of a CHAR16 text, for readable comparisons ("<NULL>" for NULL).
std::string Utf8(const CHAR16 *Text);
