// The medium the boot-file tests boot from: a disk with one MBR partition
// that holds a file system.
#pragma once

#include <memory>
#include <string>

#include "BlockDevice.h"
#include "Disks.h"
#include "FileSystem.h"
#include "PathText.h"

namespace oqtest {

constexpr const char *kMediumPartitionNode = "HD(1,MBR,0x4F510001,0x800,0x800)";

struct BootMedium {
  std::unique_ptr<sim::BlockDevice> Whole;
  std::unique_ptr<sim::BlockDevice> Partition;
  std::unique_ptr<sim::SimpleFileSystem> Files;

  BootMedium(sim::Firmware &Fw, const std::string &Path, bool Removable,
             sim::DiskImage Image = sim::MbrDisk(4096, {{0x0C, 0x800, 0x800}}, 0x4F510001)) {
    sim::BlockDevice::Options O;
    O.Removable = Removable;
    Whole = std::make_unique<sim::BlockDevice>(Fw, P(Path), std::move(Image), O);
    Partition =
        std::make_unique<sim::BlockDevice>(Fw, *Whole, 0x800, 0x800, sim::DeviceNodeFromText(kMediumPartitionNode));
    Files = std::make_unique<sim::SimpleFileSystem>(Fw, *Partition);
  }
};

}  // namespace oqtest
