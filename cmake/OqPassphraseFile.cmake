# The signing key's passphrase in a file of the build folder that only its
# owner reads (OqSigning.cmake hands openssl the file, not the passphrase).
# The text goes in as it is, without @VAR@ or ${VAR} substitution, and only
# when it changed, so that a new configure signs nothing again.
#
#   oq_write_passphrase_file(PATH PASSPHRASE)

function(oq_write_passphrase_file PATH PASSPHRASE)
  set(text "${PASSPHRASE}\n")
  set(old "")
  if(EXISTS "${PATH}")
    file(READ "${PATH}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${PATH}" "${text}")
  endif()
  file(CHMOD "${PATH}" PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()
