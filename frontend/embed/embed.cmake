# Built-in front end: index.html (with the hosted application's host filled in), the page shown when
# Veltro cannot be reached, and the logo are Brotli-compressed at build time into
# ${veltro_generated}/builtin_files.cpp, a source of the portable shell library; and the settings of
# this build, one generated unit that each program links.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

add_executable(veltro_embed_files ${PROJECT_SOURCE_DIR}/frontend/embed/embed_files.cpp)
target_link_libraries(veltro_embed_files PRIVATE PkgConfig::BROTLI)

set(veltro_frontend ${PROJECT_SOURCE_DIR}/frontend)
set(veltro_generated ${PROJECT_BINARY_DIR}/generated)
configure_file(${veltro_frontend}/index.html ${veltro_generated}/frontend/index.html @ONLY)
if(VELTRO_DEV_SERVER)
  set(VELTRO_DEV_SERVER_BOOL true)
else()
  set(VELTRO_DEV_SERVER_BOOL false)
endif()
# The default window icon: 32 x 32 RGBA pixels as raw bytes.
file(READ ${veltro_frontend}/icons/32x32.rgba icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," VELTRO_ICON_BYTES "${icon_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${veltro_frontend}/icons/32x32.rgba)
configure_file(${PROJECT_SOURCE_DIR}/frontend/embed/build_settings.cpp.in ${veltro_generated}/build_settings.cpp @ONLY)
# The same hosts with the development server on, for the end-to-end tests' copy of the application.
set(VELTRO_DEV_SERVER_BOOL true)
configure_file(${PROJECT_SOURCE_DIR}/frontend/embed/build_settings.cpp.in ${veltro_generated}/build_settings_dev.cpp @ONLY)

add_custom_command(
  OUTPUT ${veltro_generated}/builtin_files.cpp
  COMMAND veltro_embed_files ${veltro_generated}/builtin_files.cpp
          /index.html=${veltro_generated}/frontend/index.html
          /logos/logo-dark.png=${veltro_frontend}/logos/logo-dark.png
          /unreachable.html=${veltro_frontend}/unreachable.html
  DEPENDS veltro_embed_files ${veltro_generated}/frontend/index.html ${veltro_frontend}/logos/logo-dark.png
          ${veltro_frontend}/unreachable.html
  COMMENT "Compressing the built-in front end")

# The settings of this build; a program links exactly one of the two.
add_library(veltro_build_settings OBJECT ${veltro_generated}/build_settings.cpp)
add_library(veltro_dev_settings OBJECT ${veltro_generated}/build_settings_dev.cpp)
foreach(settings veltro_build_settings veltro_dev_settings)
  target_include_directories(${settings} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${settings} PRIVATE veltro_warnings)
endforeach()
