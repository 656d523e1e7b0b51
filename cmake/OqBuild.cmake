# Build rules shared by both trees. A module's code is written once and built
# either into PE32+ images (OQ_UEFI_TARGET) or into host libraries, host image
# shared objects, tests, fuzzers and benchmarks.
#
#   oq_library(NAME SOURCES ... [DEPS ...])      code of a layer
#   oq_image(NAME SUBSYSTEM application|driver SOURCES ... [DEPS ...])
#   oq_test(NAME SOURCES ... [DEPS ...])         GoogleTest program, host only
#   oq_fuzzer(NAME SOURCES ... [DEPS ...] [RUNS n]) libFuzzer target, host only
#   oq_benchmark(NAME SOURCES ... [DEPS ...])    Google Benchmark, host only

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(OQ_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(OQ_INCLUDE_DIRS ${OQ_ROOT} ${OQ_ROOT}/uefi ${OQ_ROOT}/include ${OQ_ROOT}/lib/edk2_classes ${OQ_ROOT}/lib/support)

# The image tree also writes a signed copy of every image (OqSigning.cmake).
if(OQ_UEFI_TARGET AND OQ_SIGN_IMAGES)
  include(${CMAKE_CURRENT_LIST_DIR}/OqSigning.cmake)
endif()

set(OQ_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(OQ_WERROR)
  list(APPEND OQ_WARNINGS -Werror)
endif()

if(OQ_UEFI_TARGET)
  # cmake/uefi-x64.cmake chooses it; a list or a space-separated string.
  separate_arguments(OQ_IMAGE_OPTIMIZE UNIX_COMMAND "${OQ_UEFI_OPTIMIZE}")
else()
  set(OQ_SAN_FLAGS "")
  if(OQ_SANITIZE)
    set(OQ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  endif()
  # The modules follow the image rules on the host too: no exceptions, no RTTI,
  # hidden symbols so that each image shared object keeps its own globals.
  set(OQ_MODULE_FLAGS -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden -fPIC)
endif()

function(_oq_collect_objects OUT)
  set(objs "")
  foreach(dep IN LISTS ARGN)
    list(APPEND objs $<TARGET_OBJECTS:${dep}>)
  endforeach()
  set(${OUT} ${objs} PARENT_SCOPE)
endfunction()

function(oq_library NAME)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(OQ_UEFI_TARGET)
    add_library(${NAME} OBJECT ${A_SOURCES})
    target_compile_options(${NAME} PRIVATE ${OQ_IMAGE_OPTIMIZE})
  else()
    add_library(${NAME} STATIC ${A_SOURCES})
    target_compile_options(${NAME} PRIVATE ${OQ_MODULE_FLAGS} ${OQ_SAN_FLAGS})
  endif()
  # In the image tree this carries usage requirements (include folders) only:
  # an object library takes no objects from the object libraries it names;
  # images collect the closure.
  target_link_libraries(${NAME} PUBLIC ${A_DEPS})
  target_include_directories(${NAME} PUBLIC ${OQ_INCLUDE_DIRS} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_options(${NAME} PRIVATE ${OQ_WARNINGS})
  set_property(TARGET ${NAME} PROPERTY OQ_DEPS ${A_DEPS})
endfunction()

# Object libraries do not carry their dependencies' objects, so an image
# lists the whole closure of its layers.
function(_oq_closure OUT)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET ${item})
      message(FATAL_ERROR "oq_image: ${item} is not a target")
    endif()
    list(APPEND seen ${item})
    get_property(more TARGET ${item} PROPERTY OQ_DEPS)
    list(APPEND queue ${more})
  endwhile()
  set(${OUT} ${seen} PARENT_SCOPE)
endfunction()

function(oq_image NAME)
  cmake_parse_arguments(A "" "SUBSYSTEM" "SOURCES;DEPS" ${ARGN})
  if(OQ_UEFI_TARGET)
    _oq_closure(all ${A_DEPS})
    _oq_collect_objects(objs ${all})
    add_executable(${NAME} ${A_SOURCES} ${objs})
    target_include_directories(${NAME} PRIVATE ${OQ_INCLUDE_DIRS} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    foreach(dep IN LISTS all)
      target_include_directories(${NAME} PRIVATE $<TARGET_PROPERTY:${dep},INCLUDE_DIRECTORIES>)
    endforeach()
    target_compile_options(${NAME} PRIVATE ${OQ_WARNINGS} ${OQ_IMAGE_OPTIMIZE})
    if(A_SUBSYSTEM STREQUAL "driver")
      set(sub efi_boot_service_driver)
    else()
      set(sub efi_application)
    endif()
    # Beside each image, what the figures script reads to tell where its
    # bytes go: the link map with the size of every function and table
    # (NAME.map), the same in the MSVC form that names their symbols
    # (NAME.msvc.map), and the objects linked (NAME.objects).
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${NAME})
    set_target_properties(${NAME} PROPERTIES LINK_FLAGS
      "/subsystem:${sub} /entry:_ModuleEntryPoint /lldmap:${map}.map /map:${map}.msvc.map")
    file(GENERATE OUTPUT ${map}.objects CONTENT "$<JOIN:$<TARGET_OBJECTS:${NAME}>;${objs},\n>\n")
    if(OQ_SIGN_IMAGES)
      oq_sign_image(${NAME})
    endif()
  else()
    # On the host an image is a shared object that exports only its entry
    # symbol; the simulator loads a fresh copy of it for every LoadImage.
    add_library(${NAME} MODULE ${A_SOURCES})
    target_compile_options(${NAME} PRIVATE ${OQ_MODULE_FLAGS} ${OQ_SAN_FLAGS} ${OQ_WARNINGS})
    target_link_options(${NAME} PRIVATE ${OQ_SAN_FLAGS} -Wl,--exclude-libs,ALL)
    target_link_libraries(${NAME} PRIVATE ${A_DEPS})
    target_include_directories(${NAME} PRIVATE ${OQ_INCLUDE_DIRS} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set_target_properties(${NAME} PROPERTIES PREFIX "" SUFFIX ".so")
  endif()
endfunction()

# The host-only rules below are called only from folders the host tree adds
# (sim/, tests/, tools/); in the image tree a call is a mistake and stops the
# configure.
function(_oq_host_only NAME)
  if(OQ_UEFI_TARGET)
    message(FATAL_ERROR "${NAME}: host-only target in the image tree")
  endif()
endfunction()

# Host code that is not module code (the simulator, test helpers) may use the
# standard library; it shares the sanitizers.
function(oq_host_library NAME)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _oq_host_only(${NAME})
  add_library(${NAME} STATIC ${A_SOURCES})
  target_compile_options(${NAME} PRIVATE ${OQ_SAN_FLAGS} ${OQ_WARNINGS} -fPIC)
  target_include_directories(${NAME} PUBLIC ${OQ_INCLUDE_DIRS} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${NAME} PUBLIC ${A_DEPS} ${CMAKE_DL_LIBS})
endfunction()

# A host program: a test, a fuzzer or a benchmark, built with the sanitizer
# flags SAN, linked to DEPS and LIBS, with INCLUDES as further include folders.
function(_oq_host_program NAME SAN)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS;INCLUDES" ${ARGN})
  _oq_host_only(${NAME})
  add_executable(${NAME} ${A_SOURCES})
  target_compile_options(${NAME} PRIVATE ${SAN} ${OQ_WARNINGS})
  target_link_options(${NAME} PRIVATE ${SAN})
  target_link_libraries(${NAME} PRIVATE ${A_DEPS} ${A_LIBS})
  target_include_directories(${NAME} PRIVATE ${OQ_INCLUDE_DIRS} ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
endfunction()

# A GoogleTest program. ctest lists each of its test cases on its own, as
# NAME.Suite.Case, so that a failure names the case; the cases are listed when
# ctest runs (PRE_TEST), which keeps the build from running every program.
include(GoogleTest)
set(OQ_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
function(oq_test NAME)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _oq_host_program(${NAME} "${OQ_SAN_FLAGS}" SOURCES ${A_SOURCES} DEPS ${A_DEPS}
    LIBS GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
  # The list goes through the discovery script as one value.
  string(REPLACE ";" "\\;" environment "${OQ_TEST_ENVIRONMENT}")
  gtest_discover_tests(${NAME} TEST_PREFIX "${NAME}." DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# A libFuzzer target (with OQ_FUZZ); a short seeded run of it belongs to the
# test command: RUNS executions (20000 unless given), starting from the
# target's seeds (tests/fuzz/corpus/NAME) and the inputs of its past findings
# (tests/fuzz/regressions/NAME) where the tree has them. Those folders are
# only read: what the run finds goes to a scratch folder of the build tree,
# emptied before every run.
function(oq_fuzzer NAME)
  cmake_parse_arguments(A "" "RUNS" "SOURCES;DEPS;INCLUDES" ${ARGN})
  if(OQ_FUZZ)
    _oq_host_program(${NAME} "-fsanitize=fuzzer,address,undefined;-fno-sanitize-recover=all"
      SOURCES ${A_SOURCES} DEPS ${A_DEPS} INCLUDES ${A_INCLUDES})
    if(NOT A_RUNS)
      set(A_RUNS 20000)
    endif()
    set(inputs "")
    foreach(kind corpus regressions)
      if(IS_DIRECTORY ${OQ_ROOT}/tests/fuzz/${kind}/${NAME})
        list(APPEND inputs ${OQ_ROOT}/tests/fuzz/${kind}/${NAME})
      endif()
    endforeach()
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.scratch)
    add_test(NAME ${NAME}
      COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" sh ${scratch}
              $<TARGET_FILE:${NAME}> -runs=${A_RUNS} -max_len=4096 -seed=1 ${scratch} ${inputs})
  endif()
endfunction()

# A Google Benchmark program (with OQ_BENCH).
function(oq_benchmark NAME)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(OQ_BENCH)
    _oq_host_program(${NAME} "${OQ_SAN_FLAGS}" SOURCES ${A_SOURCES} DEPS ${A_DEPS}
      LIBS benchmark::benchmark Threads::Threads ${CMAKE_DL_LIBS})
  endif()
endfunction()
