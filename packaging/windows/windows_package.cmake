# tovra.exe's icon and version resource, and the MSI beside tovra.exe (included by src/ in the
# Windows build). The icon is drawn from packaging/tovra.svg at build time with librsvg and
# icoutils; the MSI is built with msitools' wixl.
find_program(TOVRA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TOVRA_ICOTOOL icotool REQUIRED)
find_program(TOVRA_WIXL wixl REQUIRED)

set(TOVRA_ICON_FILE ${CMAKE_BINARY_DIR}/tovra.ico)
set(icon_parts)
set(icon_commands)
foreach(size 16 24 32 48 64 256)
  set(part ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png)
  list(APPEND icon_parts ${part})
  list(APPEND icon_commands COMMAND ${TOVRA_RSVG_CONVERT} -w ${size} -h ${size}
    ${PROJECT_SOURCE_DIR}/packaging/tovra.svg -o ${part})
endforeach()
# The 256-pixel picture is stored as PNG, as Windows expects of that size.
list(POP_BACK icon_parts large)
add_custom_command(OUTPUT ${TOVRA_ICON_FILE}
  ${icon_commands}
  COMMAND ${TOVRA_ICOTOOL} -c -o ${TOVRA_ICON_FILE} ${icon_parts} -r ${large}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tovra.svg
  COMMENT "Drawing tovra.ico")

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tovra.rc.in
  ${CMAKE_CURRENT_BINARY_DIR}/tovra.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tovra.rc PROPERTIES
  OBJECT_DEPENDS ${TOVRA_ICON_FILE})
# A library of its own, so that the C++ warnings options never reach windres.
add_library(tovra_resources OBJECT ${CMAKE_CURRENT_BINARY_DIR}/tovra.rc)
target_link_libraries(tovra PRIVATE tovra_resources)

set(TOVRA_MSI ${CMAKE_BINARY_DIR}/tovra-${PROJECT_VERSION}-x64.msi)
# wixl finds sources by paths relative to where it runs.
add_custom_command(OUTPUT ${TOVRA_MSI}
  COMMAND ${TOVRA_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D BinaryDir=. -D IconFile=tovra.ico
    -o ${TOVRA_MSI} ${PROJECT_SOURCE_DIR}/packaging/windows/tovra.wxs
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS tovra ${TOVRA_ICON_FILE} ${PROJECT_SOURCE_DIR}/packaging/windows/tovra.wxs
  COMMENT "Building tovra-${PROJECT_VERSION}-x64.msi")
add_custom_target(tovra_msi ALL DEPENDS ${TOVRA_MSI})
