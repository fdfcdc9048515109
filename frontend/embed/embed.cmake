# Built-in front end: index.html (with the hosted application's host filled in), the page shown when
# Veltro cannot be reached, and the logo are Brotli-compressed at build time into
# ${veltro_generated}/builtin_files.cpp, and the default window icon becomes
# ${veltro_generated}/default_icon.cpp: both are sources of the portable shell library.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

add_executable(veltro_embed_files ${PROJECT_SOURCE_DIR}/frontend/embed/embed_files.cpp)
target_link_libraries(veltro_embed_files PRIVATE PkgConfig::BROTLI)

set(veltro_frontend ${PROJECT_SOURCE_DIR}/frontend)
configure_file(${veltro_frontend}/index.html ${veltro_generated}/frontend/index.html @ONLY)
# The default window icon: 32 x 32 RGBA pixels as raw bytes.
file(READ ${veltro_frontend}/icons/32x32.rgba icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," VELTRO_ICON_BYTES "${icon_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${veltro_frontend}/icons/32x32.rgba)
configure_file(${PROJECT_SOURCE_DIR}/frontend/embed/default_icon.cpp.in ${veltro_generated}/default_icon.cpp @ONLY)

add_custom_command(
  OUTPUT ${veltro_generated}/builtin_files.cpp
  COMMAND veltro_embed_files ${veltro_generated}/builtin_files.cpp
          /index.html=${veltro_generated}/frontend/index.html
          /logos/logo-dark.png=${veltro_frontend}/logos/logo-dark.png
          /unreachable.html=${veltro_frontend}/unreachable.html
  DEPENDS veltro_embed_files ${veltro_generated}/frontend/index.html ${veltro_frontend}/logos/logo-dark.png
          ${veltro_frontend}/unreachable.html
  COMMENT "Compressing the built-in front end")
