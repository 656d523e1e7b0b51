// oq_fuzz_seeds OUTPUT_FOLDER: writes OUTPUT_FOLDER/<target>/<name> for
// every seed (see Seeds.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Seeds.h"

namespace seeds {

namespace {
// Maps target name to seed name to bytes. The static is built on the first call, and the ordered
// maps make the writing order the same on each run.
std::map<std::string, std::map<std::string, std::vector<uint8_t>>> &All() {
  static std::map<std::string, std::map<std::string, std::vector<uint8_t>>> Seeds;
  return Seeds;
}
}  // namespace

// emplace leaves an existing entry as it is and reports that through second, so a repeated name
// ends the program with status 1 before main has written a file.
void Add(const std::string &Target, const std::string &Name, std::vector<uint8_t> Bytes) {
  if (!All()[Target].emplace(Name, std::move(Bytes)).second) {
    std::fprintf(stderr, "two seeds of %s are named %s\n", Target.c_str(), Name.c_str());
    std::exit(1);
  }
}

}  // namespace seeds

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  seeds::PenlowSeeds();
  seeds::TarvikSeeds();
  seeds::ParserSeeds();
  seeds::LibrarySeeds();
  seeds::DescriptionSeeds();
  std::filesystem::path Out(argv[1]);
  size_t Count = 0;
  for (const auto &[Target, Seeds] : seeds::All()) {
    std::filesystem::create_directories(Out / Target);
    for (const auto &[Name, Bytes] : Seeds) {
      // Binary mode keeps bytes such as 0x0A from being translated on platforms that do so.
      std::ofstream File(Out / Target / Name, std::ios::binary);
      File.write(reinterpret_cast<const char *>(Bytes.data()), std::streamsize(Bytes.size()));
      Count++;
    }
  }
  std::printf("%zu seeds of %zu targets\n", Count, seeds::All().size());
  return 0;
}
