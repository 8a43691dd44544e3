# Run by CPack on the staged files before it packs them: the package installs under its own
# prefix, so its unit starts the controller from there, whatever prefix the build tree was
# configured with (its unit names that one, for `cmake --install`).
file(GLOB_RECURSE units "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/vantel-controller.service")
if(NOT units)
  message(FATAL_ERROR "vantel-controller.service is not among the staged files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(unit IN LISTS units)
  file(READ ${unit} text)
  string(REGEX REPLACE "\nExecStart=[^\n]*\n" "\nExecStart=${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VANTEL_BINDIR}/vantel-controller\n"
         text "${text}")
  file(WRITE ${unit} "${text}")
endforeach()
