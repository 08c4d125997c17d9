# trelm_embed_resources(<target> ENTRY <type> <id> <file> [ENTRY ...] [DEPENDS <target>...])
#
# Builds files into <target> as executable resources that Platform::FindResource
# (platform/resources/resources.h) finds by type name and integer id. At build
# time a CMake script turns the files into one generated source with the bytes
# and a static registration per entry; a changed file regenerates it.
#
#   <type>     resource type name, letters, digits and '_' ("BIN")
#   <id>       integer id, 1 to 65535
#   <file>     path, relative to the current source dir, or absolute; may be
#              the output of a custom command or a generator expression
#   DEPENDS    targets that produce the files (custom targets in other folders)
#
# <target> may be an executable, a shared, static or object library. A static
# library keeps its resources even though nothing calls into the generated
# object: the function asks every consumer's linker to pull that object in.

set(TRELM_EMBED_RESOURCES_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/embed_resources_gen.cmake
    CACHE INTERNAL "Script that writes the source of embedded resources")

function(trelm_embed_resources target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "trelm_embed_resources: ${target} is not a target")
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "trelm_embed_resources: ${target} is an interface library; the resources would be registered once per consumer")
  endif()

  set(args ${ARGN})
  set(types)
  set(ids)
  set(files)
  set(dep_targets)
  list(LENGTH args argc)
  set(i 0)
  while(i LESS argc)
    list(GET args ${i} word)
    if(word STREQUAL "ENTRY")
      math(EXPR last "${i} + 3")
      if(NOT last LESS argc)
        message(FATAL_ERROR "trelm_embed_resources: ENTRY needs a type, an id and a file")
      endif()
      math(EXPR it "${i} + 1")
      math(EXPR ii "${i} + 2")
      math(EXPR if_ "${i} + 3")
      list(GET args ${it} type)
      list(GET args ${ii} id)
      list(GET args ${if_} file)
      if(NOT type MATCHES "^[A-Za-z0-9_]+$")
        message(FATAL_ERROR "trelm_embed_resources: type '${type}' must be letters, digits or '_'")
      endif()
      if(NOT id MATCHES "^[0-9]+$" OR id LESS 1 OR id GREATER 65535)
        message(FATAL_ERROR "trelm_embed_resources: id '${id}' must be an integer from 1 to 65535")
      endif()
      if(NOT file MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${file}")
        set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
      endif()
      list(APPEND types ${type})
      list(APPEND ids ${id})
      list(APPEND files "${file}")
      math(EXPR i "${i} + 4")
    elseif(word STREQUAL "DEPENDS")
      math(EXPR i "${i} + 1")
      while(i LESS argc)
        list(GET args ${i} dep)
        if(dep STREQUAL "ENTRY")
          break()
        endif()
        list(APPEND dep_targets ${dep})
        math(EXPR i "${i} + 1")
      endwhile()
    else()
      message(FATAL_ERROR "trelm_embed_resources: unexpected argument '${word}'")
    endif()
  endwhile()
  list(LENGTH types count)
  if(count EQUAL 0)
    message(FATAL_ERROR "trelm_embed_resources: no ENTRY given for ${target}")
  endif()

  # One generated source per call; a target may call more than once.
  get_property(serial TARGET ${target} PROPERTY TRELM_EMBED_SERIAL)
  if(NOT serial)
    set(serial 0)
  endif()
  math(EXPR next "${serial} + 1")
  set_property(TARGET ${target} PROPERTY TRELM_EMBED_SERIAL ${next})

  string(MAKE_C_IDENTIFIER "trelm_resources_${target}_${serial}" anchor)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources_${serial}")
  set(manifest "${base}.manifest.cmake")
  set(output "${base}.cpp")

  # The manifest names the entries for the build-time script; file(GENERATE)
  # rewrites it only when its content changes, so the source is regenerated
  # when an entry is added, removed or renamed as well.
  set(content "set(ANCHOR ${anchor})\nset(COUNT ${count})\n")
  math(EXPR lastindex "${count} - 1")
  foreach(k RANGE ${lastindex})
    list(GET types ${k} type)
    list(GET ids ${k} id)
    list(GET files ${k} file)
    string(APPEND content "set(TYPE_${k} ${type})\nset(ID_${k} ${id})\nset(FILE_${k} [==[${file}]==])\n")
  endforeach()
  file(GENERATE OUTPUT "${manifest}" CONTENT "${content}")

  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUTPUT=${output} -P ${TRELM_EMBED_RESOURCES_GENERATOR}
    DEPENDS ${TRELM_EMBED_RESOURCES_GENERATOR} "${manifest}" ${files} ${dep_targets}
    COMMENT "Embedding ${count} resource(s) into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  target_link_libraries(${target} PRIVATE platform_resources)
  if(dep_targets)
    add_dependencies(${target} ${dep_targets})
  endif()

  if(kind STREQUAL "STATIC_LIBRARY")
    if(MSVC)
      target_link_options(${target} INTERFACE "/INCLUDE:${anchor}")
    else()
      target_link_options(${target} INTERFACE "LINKER:--undefined=${anchor}")
    endif()
  endif()
endfunction()
