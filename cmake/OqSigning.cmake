# Signed copies of the images, for the runs on OVMF's Secure Boot build: every
# image is also written, signed with sbsign (Authenticode, PKCS#7 in the
# image's certificate table), as signed/<NAME>.efi beside the unsigned one,
# which stays as it is.
#
# The key (OQ_SIGNING_KEY, set in the top CMakeLists.txt) is by default
# Debian's test key of the ovmf package, whose certificate that package's
# Secure Boot variable store enrolls in PK, KEK and db. It is read from the
# package and never copied into the source tree: its passphrase is taken off
# into the build folder once, readable by the owner only, because sbsign
# cannot ask for one.
#
#   oq_sign_image(NAME)     signed/NAME.efi in the current binary folder, from
#                           the image target NAME (oq_image calls it)

find_program(OQ_SBSIGN sbsign)
find_program(OQ_OPENSSL openssl)
foreach(needed OQ_SBSIGN OQ_OPENSSL OQ_SIGNING_KEY OQ_SIGNING_CERT)
  if(NOT EXISTS "${${needed}}")
    message(FATAL_ERROR "Signing the images needs ${needed} (${${needed}}): scripts/deps.sh installs "
      "sbsigntool, openssl and ovmf; -DOQ_SIGN_IMAGES=OFF builds without signed copies")
  endif()
endforeach()

# The passphrase reaches openssl through a file of the build folder, not its
# command line, where every process of the machine could read it.
set(_oq_signing_dir ${CMAKE_BINARY_DIR}/signing)
set(_oq_signing_pass ${_oq_signing_dir}/key-passphrase)
set(OQ_SIGNING_PLAIN_KEY ${_oq_signing_dir}/signing-key.pem)
file(MAKE_DIRECTORY ${_oq_signing_dir})
file(CHMOD ${_oq_signing_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
include(${CMAKE_CURRENT_LIST_DIR}/OqPassphraseFile.cmake)
oq_write_passphrase_file(${_oq_signing_pass} "${OQ_SIGNING_KEY_PASSWORD}")
add_custom_command(
  OUTPUT ${OQ_SIGNING_PLAIN_KEY}
  COMMAND sh -c "umask 077 && exec \"$0\" pkey -passin \"file:$1\" -in \"$2\" -out \"$3\""
    ${OQ_OPENSSL} ${_oq_signing_pass} ${OQ_SIGNING_KEY} ${OQ_SIGNING_PLAIN_KEY}
  DEPENDS ${OQ_SIGNING_KEY} ${_oq_signing_pass}
  COMMENT "Taking the passphrase off the signing key (build folder only)"
  VERBATIM)
add_custom_target(oq_signing_key DEPENDS ${OQ_SIGNING_PLAIN_KEY})

function(oq_sign_image NAME)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/signed/${NAME}.efi)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/signed
    COMMAND ${OQ_SBSIGN} --key ${OQ_SIGNING_PLAIN_KEY} --cert ${OQ_SIGNING_CERT} --output ${out}
      $<TARGET_FILE:${NAME}>
    DEPENDS ${NAME} oq_signing_key ${OQ_SIGNING_PLAIN_KEY} ${OQ_SIGNING_CERT}
    COMMENT "Signing ${NAME} for Secure Boot"
    VERBATIM)
  add_custom_target(${NAME}_signed ALL DEPENDS ${out})
endfunction()
