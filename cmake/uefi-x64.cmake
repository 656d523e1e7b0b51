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
#   flags        Penlow   Tarvik  Penlow to its menu, ms   of it, up to   UiApp to front
#                bytes    bytes   median (min-max)         the renderer   page, ms median
#   (none)      139,456   54,144  41.0 (32.6-61.5)         18.8           882
#   -O2          91,264   33,216  42.3 (35.1-52.2)         19.9           837
#   -Os          77,952   26,240  39.8 (24.3-48.2)         18.2           698
#   -Oz          75,456   24,896  37.7 (24.8-43.4)         18.1           760
#   -O2 -flto    86,784    2,240  38.9 (36.9-45.7)         18.5           594
#   -Os -flto    68,032    1,088  39.7 (37.5-42.7)         17.7           812
#   -Oz -flto    61,056    1,152  39.4 (25.2-50.6)         18.4           705
#
# Penlow's time to its menu does not follow the flags: of about 40 ms some
# 20 are the drawing (the platform's renderer and the firmware's consoles)
# and 13 the display mode set (firmware); Penlow's own start-up and menu
# build take about 5. So the flags are chosen by size: -Oz with link-time
# optimisation, which also drops what an image carries but cannot reach
# (code behind a registration that no caller in that image reads, such as
# the legacy option refresh in Penlow and, while its parts are not built,
# the whole library in Tarvik). The 64-byte file alignment saves another
# 1,408 bytes of Penlow (62,464 at 512).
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
