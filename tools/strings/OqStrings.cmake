# HII string package sets compiled from .uni sources at build time, in both
# the host tree and the UEFI image tree.
#
#   oq_string_package(<library> UNI <file.uni> SYMBOL <gName>)
#       runs uni2pkg.py on <file.uni> and builds the generated <Name>.cpp into
#       the layer library <library>; <Name>.h (next to it in the binary dir)
#       declares the array <gName>, its size <gName>Size and the string IDs.
#       Also writes <Name>.bin, the raw package set.
#   oq_carry_string_package(<target> <library>)
#       puts the package set into an image or into a layer library, so that
#       every image built on that layer carries it.
include_guard(GLOBAL)

function(oq_string_package NAME)
  cmake_parse_arguments(A "" "UNI;SYMBOL" "" ${ARGN})
  if(NOT A_UNI OR NOT A_SYMBOL OR NOT A_SYMBOL MATCHES "^g[A-Z]")
    message(FATAL_ERROR "oq_string_package(${NAME}): needs UNI and SYMBOL gName")
  endif()
  set(tool ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/uni2pkg.py)
  get_filename_component(uni ${A_UNI} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  string(SUBSTRING ${A_SYMBOL} 1 -1 base)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${base})
  add_custom_command(
    OUTPUT ${out}.cpp ${out}.h ${out}.bin
    COMMAND ${Python3_EXECUTABLE} ${tool} ${uni} --symbol ${A_SYMBOL}
            --cpp ${out}.cpp --header ${out}.h --bin ${out}.bin
    DEPENDS ${uni} ${tool}
    COMMENT "Compiling string packages ${A_UNI}"
    VERBATIM)
  oq_library(${NAME} SOURCES ${out}.cpp ${out}.h)
  # Where the test of the package sets finds the source and the raw set.
  set_target_properties(${NAME} PROPERTIES OQ_STRINGS_UNI ${uni} OQ_STRINGS_BIN ${out}.bin)
endfunction()

function(oq_carry_string_package TARGET LIB)
  get_target_property(type ${TARGET} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    # Image tree: an image takes the objects of its layers' whole OQ_DEPS
    # closure, and object libraries pass no objects on through linking.
    set_property(TARGET ${TARGET} APPEND PROPERTY OQ_DEPS ${LIB})
    target_link_libraries(${TARGET} PUBLIC ${LIB})
  elseif(type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${TARGET} PUBLIC ${LIB})
  else()
    target_link_libraries(${TARGET} PRIVATE ${LIB})
  endif()
endfunction()
