# The project's targets: its warnings, its sanitizers and how a library of the project is made.

# trelm::warnings, linked PRIVATE by every target of the project: the warnings apply to the
# project's own sources and never leak into a consumer's.
add_library(trelm_warnings INTERFACE)
add_library(trelm::warnings ALIAS trelm_warnings)
target_compile_options(trelm_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(TRELM_WERROR)
  target_compile_options(trelm_warnings INTERFACE -Werror)
endif()

# Sanitizers instrument every object the project compiles, so that their reports also cover
# what passes between the libraries.
if(TRELM_SANITIZE)
  add_compile_options(-fsanitize=${TRELM_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${TRELM_SANITIZE})
  if(TRELM_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Windows executables keep their sections at page boundaries in the file, not at the linker's
# default of 512 bytes: Wine can then map an executable instead of reading all of it at each
# start, debug information included (some 30 MB and a tenth of a second for a test program).
# Windows loads either layout alike.
if(WIN32)
  add_link_options(-Wl,--file-alignment,4096)
endif()

# trelm_add_library(<name> [<source>...])
# A static library of the project and its alias trelm::<name>. It asks for C++17 of itself and
# of every consumer; its public include root is the repository root, so that includes read
# "quor/port/msg_buffer.h" in the library and in its consumers alike.
function(trelm_add_library name)
  add_library(${name} STATIC ${ARGN})
  add_library(trelm::${name} ALIAS ${name})
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PRIVATE trelm::warnings)
endfunction()

# trelm_add_executable(<name> <source>...): an executable of the project, with its warnings.
# The standard and the include root come with the libraries it links.
function(trelm_add_executable name)
  add_executable(${name} ${ARGN})
  target_compile_features(${name} PRIVATE cxx_std_17)
  target_link_libraries(${name} PRIVATE trelm::warnings)
endfunction()

# trelm_add_man_page(<target> <program> TEMPLATE <file.1.in> GENERATOR <executable target>)
# trelm_add_man_page(<target> <program> SOURCE <file.1>)
# The manual page <program>.1 in the build folder: written at build time by GENERATOR from
# TEMPLATE (GENERATOR TEMPLATE OUTPUT: the options come from the program's own table), or
# copied from SOURCE. It is compressed as Debian keeps manual pages (-n: no time stamp, so
# builds repeat) and installed into man1. Linux builds only: Windows has no manual pages.
function(trelm_add_man_page target program)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TEMPLATE;GENERATOR;SOURCE" "")
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
  if(arg_GENERATOR)
    add_custom_command(OUTPUT ${page}
                       COMMAND ${arg_GENERATOR} ${arg_TEMPLATE} ${page}
                       DEPENDS ${arg_GENERATOR} ${arg_TEMPLATE}
                       COMMENT "Writing the manual page of ${program}")
  else()
    configure_file(${arg_SOURCE} ${page} COPYONLY)
  endif()
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND gzip -9 -n -c ${page} > ${page}.gz
                     DEPENDS ${page}
                     COMMENT "Compressing the manual page of ${program}")
  add_custom_target(${target} ALL DEPENDS ${page}.gz)
  include(GNUInstallDirs)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
