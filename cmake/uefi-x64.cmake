# Toolchain for the PE32+ UEFI images: clang++ for the x86_64 Windows target
# (the UEFI calling convention and object format) linked by lld-link.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OQ_UEFI_TARGET ON CACHE BOOL "Building the UEFI images" FORCE)

find_program(OQ_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(OQ_CLANG NAMES clang clang-14 REQUIRED)
find_program(OQ_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

# clang for the Windows target reports itself MSVC-compatible, for which
# CMake sets no dependency-file flags: without them a changed header rebuilds
# none of the image objects that include it.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")

set(CMAKE_C_COMPILER ${OQ_CLANG})
set(CMAKE_CXX_COMPILER ${OQ_CLANGXX})
set(CMAKE_LINKER ${OQ_LLD_LINK})
# Nothing can be linked before the image rules exist; probe with a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(OQ_UEFI_CFLAGS "--target=x86_64-unknown-windows -DOQ_UEFI_IMAGE=1 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -mno-red-zone -mno-stack-arg-probe -nostdlibinc -fno-stack-protector -ffunction-sections -fdata-sections")

set(CMAKE_C_FLAGS_INIT "${OQ_UEFI_CFLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${OQ_UEFI_CFLAGS}")

# The images' optimisation, whatever the build type (CMake's Release flags
# are empty for this target). OqBuild.cmake puts it on every image-tree
# target, so a build folder configured before keeps no stale flags; a
# -DOQ_UEFI_OPTIMIZE=... on the configure line overrides it.
#
# Chosen by measurement (scripts/bench_images.py, 7 boots of the default
# scenario under TCG per line, every image of the tree built the same way,
# 64-byte file alignment; OVMF's UiApp 111,104 bytes, BdsDxe 77,056):
#
#   flags         Penlow   Tarvik   Penlow to menu, ms    UiApp to front page, ms
#                 bytes    bytes    median (min-max)      median (min-max)
#   (none)       139,264   54,016   40.3 (25.9-41.8)      795 (536-1068)
#   -O2           90,880   32,832   34.2 (28.3-46.1)      566 (485-832)
#   -Os           77,888   26,176   39.2 (24.6-39.8)      773 (479-888)
#   -Oz           75,392   24,768   39.0 (34.9-40.1)      747 (610-824)
#   -O2 -flto     91,648    2,240   26.1 (24.5-50.7)      763 (479-835)
#   -Os -flto     72,448    1,088   36.3 (25.6-50.3)      813 (727-860)
#   -Oz -flto     64,640    1,152   39.9 (26.1-50.5)      667 (506-834)
#
# Penlow's time to its menu does not follow the flags: of about 40 ms, some
# 13 go to the display mode set (firmware) and 20 to the drawing (the
# platform's renderer and the firmware's consoles); Penlow's own start-up and
# menu build take about 5. So the flags
# are chosen by size: -Oz with link-time optimisation, which also drops what
# an image carries but cannot reach (code behind a registration no caller of
# that image reads, such as the legacy option refresh in Penlow and, while its
# parts are not built, all of the library in Tarvik). The 64-byte file
# alignment saves another 1,408 bytes of Penlow (66,048 at 512).
if(NOT DEFINED OQ_UEFI_OPTIMIZE)
  set(OQ_UEFI_OPTIMIZE -Oz -flto)
endif()
# OVMF's own modules are packed with 64-byte file alignment; the images keep
# page-aligned sections in memory (firmware can then map code and data apart)
# and pack them as tightly in the file.
if(NOT DEFINED OQ_UEFI_FILE_ALIGNMENT)
  set(OQ_UEFI_FILE_ALIGNMENT 64)
endif()
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> /nologo /nodefaultlib /machine:x64 /opt:ref /debug:none /filealign:${OQ_UEFI_FILE_ALIGNMENT} <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .efi)
set(CMAKE_EXECUTABLE_SUFFIX .efi)
