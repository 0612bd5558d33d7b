# The Windows installer (NSIS, cross-built with Debian's makensis), in this
# build folder; `./velka windows` copies it to dist.
find_program(VELKA_MAKENSIS makensis REQUIRED)
get_target_property(velkaGeneratedDir Velka JUCE_GENERATED_SOURCES_DIRECTORY)
set(installer ${CMAKE_BINARY_DIR}/Velka-Setup-${PROJECT_VERSION}.exe)
set(VELKA_INSTALLER ${installer} PARENT_SCOPE)
add_custom_target(velka_installer
  COMMAND ${VELKA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:Velka>
          -DDOCS=${PROJECT_SOURCE_DIR} -DICON=${velkaGeneratedDir}/icon.ico -DOUTFILE=${installer}
          ${CMAKE_CURRENT_LIST_DIR}/velka.nsi
  DEPENDS Velka ${CMAKE_CURRENT_LIST_DIR}/velka.nsi
  VERBATIM)
