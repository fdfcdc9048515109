# Files carried in the program's image. Each call generates the header "embedded/<name>.h" in the calling
# folder's build folder, holding the file's bytes as `inline constexpr unsigned char veltro::embedded::<name>[]`,
# adds it to the target's sources and its folder to the target's include path; the header is made again
# when the file changes.
#   veltro_embed(<target> <name> <file> [BROTLI])
# BROTLI carries the file Brotli-compressed at its highest quality and adds `<name>_size`, the file's own size.
add_executable(veltro_brotli_compress ${CMAKE_CURRENT_LIST_DIR}/brotli_compress.cpp)
target_link_libraries(veltro_brotli_compress PRIVATE PkgConfig::BROTLI)

set(veltro_embed_script ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake)

function(veltro_embed target name file)
  cmake_parse_arguments(ARG "BROTLI" "" "" ${ARGN})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.h)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(bytes ${file})
  set(compress "")
  set(size_of "")
  set(tool "")
  if(ARG_BROTLI)
    set(bytes ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.br)
    set(compress COMMAND veltro_brotli_compress ${file} ${bytes})
    set(size_of -DSIZE_OF=${file})
    set(tool veltro_brotli_compress)
  endif()
  add_custom_command(
    OUTPUT ${header}
    ${compress}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DINPUT=${bytes} ${size_of} -DSOURCE=${file} -DOUTPUT=${header}
            -P ${veltro_embed_script}
    DEPENDS ${file} ${veltro_embed_script} ${tool}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
