// The seed maker: small inputs for every fuzz target, made from the
// simulator's fixtures (load options, disks, device paths from their text
// form, HOB lists, string packages) and from the scenarios of the tree.
// scripts/fuzz_seeds.sh runs it and writes tests/fuzz/corpus/<target>/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seeds {

// Adds one seed of a target; the name becomes its file name.
void Add(const std::string &Target, const std::string &Name, std::vector<uint8_t> Bytes);

// The seeds of each group of targets (one source file each).
void PenlowSeeds();
void TarvikSeeds();
void ParserSeeds();
void LibrarySeeds();
void DescriptionSeeds();

}  // namespace seeds
