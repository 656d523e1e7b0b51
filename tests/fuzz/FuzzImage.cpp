/*
 * Loads a shared object once and rewinds its writable memory, so that it can run repeatedly from
 * the same state. The constructor finds the object's segments by load address and saves their
 * bytes after dlopen has run its initializers. Fresh later copies those bytes back to the same
 * addresses. A failed load aborts the process.
 */
#include "FuzzImage.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

[[noreturn]] void Fail(const std::string &Message) {
  std::fprintf(stderr, "FuzzImage: %s\n", Message.c_str());
  std::abort();
}

struct Search {
  ElfW(Addr) Base;
  std::vector<std::pair<uintptr_t, uintptr_t>> Writable;  // [start, end)
  bool Found = false;
};

// The image's writable load segments, less what the loader write-protects
// after relocation (PT_GNU_RELRO, whole pages only).
int FindSegments(dl_phdr_info *Info, size_t, void *Data) {
  auto *S = static_cast<Search *>(Data);
  // Returning 0 makes dl_iterate_phdr go on to the next object; the 1 at the end stops it once the
  // image is found.
  if (Info->dlpi_addr != S->Base) {
    return 0;
  }
  S->Found = true;
  const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t RelroEnd = 0;
  for (ElfW(Half) I = 0; I < Info->dlpi_phnum; I++) {
    const ElfW(Phdr) &P = Info->dlpi_phdr[I];
    if (P.p_type == PT_GNU_RELRO) {
      // Rounded down to a page start: with 4096-byte pages, an end of 0x3A10 gives 0x3000, so the
      // rest of that page still counts as writable.
      RelroEnd = (Info->dlpi_addr + P.p_vaddr + P.p_memsz) & ~(Page - 1);
    }
  }
  for (ElfW(Half) I = 0; I < Info->dlpi_phnum; I++) {
    const ElfW(Phdr) &P = Info->dlpi_phdr[I];
    if (P.p_type != PT_LOAD || (P.p_flags & PF_W) == 0) {
      continue;
    }
    uintptr_t Start = Info->dlpi_addr + P.p_vaddr;
    uintptr_t End = Start + P.p_memsz;
    // A segment 0x2000 to 0x5000 with RelroEnd 0x3000 is saved from 0x3000; one wholly below
    // RelroEnd becomes empty and is dropped. Without a RELRO header RelroEnd is 0 and nothing is
    // cut.
    if (Start < RelroEnd) {
      Start = RelroEnd < End ? RelroEnd : End;
    }
    if (Start < End) {
      S->Writable.emplace_back(Start, End);
    }
  }
  return 1;
}

// Plain word copies, outside the sanitizers: the segments hold the redzones
// AddressSanitizer puts around the image's globals, which instrumented code
// (and the memcpy interceptor) would report.
__attribute__((no_sanitize("address", "undefined"))) void RawCopy(volatile uint8_t *To, const volatile uint8_t *From,
                                                                  size_t Size) {
  size_t I = 0;
  if (reinterpret_cast<uintptr_t>(To) % 8 == 0 && reinterpret_cast<uintptr_t>(From) % 8 == 0) {
    auto *To64 = reinterpret_cast<volatile uint64_t *>(To);
    auto *From64 = reinterpret_cast<const volatile uint64_t *>(From);
    for (; I + 8 <= Size; I += 8) {
      To64[I / 8] = From64[I / 8];
    }
  }
  for (; I < Size; I++) {
    To[I] = From[I];
  }
}

}  // namespace

FuzzImage::FuzzImage(const char *Path) {
  // RTLD_NOW resolves function symbols before the snapshot, so the saved bytes already hold the
  // bound addresses.
  Handle_ = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
  if (Handle_ == nullptr) {
    Fail(std::string("dlopen of ") + Path + " failed: " + dlerror());
  }
  link_map *Map = nullptr;
  if (dlinfo(Handle_, RTLD_DI_LINKMAP, &Map) != 0 || Map == nullptr) {
    Fail(std::string("no link map for ") + Path);
  }
  Search S{Map->l_addr, {}};
  dl_iterate_phdr(FindSegments, &S);
  if (!S.Found || S.Writable.empty()) {
    Fail(std::string("no writable segment in ") + Path);
  }
  for (const auto &[Start, End] : S.Writable) {
    Region R{reinterpret_cast<uint8_t *>(Start), std::vector<uint8_t>(End - Start)};
    RawCopy(R.Saved.data(), R.Start, R.Saved.size());
    Regions_.push_back(std::move(R));
  }
  Entry_ = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(Handle_, "_ModuleEntryPoint"));
}

// Rewinds only the saved segments; heap blocks the image allocated are neither freed nor restored.
void FuzzImage::Fresh() {
  for (Region &R : Regions_) {
    RawCopy(R.Start, R.Saved.data(), R.Saved.size());
  }
}

void *FuzzImage::Symbol(const char *Name) const {
  void *Address = dlsym(Handle_, Name);
  if (Address == nullptr) {
    Fail(std::string("the image exports no ") + Name);
  }
  return Address;
}

size_t FuzzImage::StateBytes() const {
  size_t N = 0;
  for (const Region &R : Regions_) {
    N += R.Saved.size();
  }
  return N;
}

}  // namespace fuzz
