# The signing key's passphrase file: written byte for byte whatever the
# passphrase holds, readable by its owner only, and left untouched (its time
# included) when the passphrase did not change.
#
#   cmake -DOQ_ROOT=SOURCE -DWORK=FOLDER -P passphrase_file_test.cmake

include(${OQ_ROOT}/cmake/OqPassphraseFile.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(path ${WORK}/key-passphrase)

set(cases "p@ss@word" "\${HOME}@PROJECT_NAME@" "snakeoil")
foreach(passphrase IN LISTS cases)
  oq_write_passphrase_file(${path} "${passphrase}")
  file(READ ${path} written)
  if(NOT written STREQUAL "${passphrase}\n")
    message(FATAL_ERROR "passphrase '${passphrase}' written as '${written}'")
  endif()
endforeach()
# "a;b" as one passphrase: a list of cases cannot carry it, so once more.
oq_write_passphrase_file(${path} "a;b")
file(READ ${path} written)
if(NOT written STREQUAL "a;b\n")
  message(FATAL_ERROR "passphrase 'a;b' written as '${written}'")
endif()

execute_process(COMMAND stat -c %a ${path} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "600")
  message(FATAL_ERROR "the passphrase file has mode ${mode}")
endif()

file(TIMESTAMP ${path} before "%s")
execute_process(COMMAND sleep 1.1)
oq_write_passphrase_file(${path} "a;b")
file(TIMESTAMP ${path} after "%s")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "an unchanged passphrase was written again")
endif()
