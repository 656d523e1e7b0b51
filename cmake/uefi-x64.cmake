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
# OPTIMISATION_TABLE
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
