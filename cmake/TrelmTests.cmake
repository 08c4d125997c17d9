# How a test executable is registered and labelled. CTest labels group the tests for the runs
# of scripts/test (unit, stream, gui, jack, e2e, ...); every label also names an umbrella
# target that builds the tests carrying it.

# trelm_add_gtest(name [OWN_MAIN] LABELS l1 l2 SOURCES a.cpp b.cpp LIBS lib1 lib2
#                 [PROPERTIES prop value ...])
# OWN_MAIN: the test brings its own main (a wx event loop, say) instead of gtest_main.
function(trelm_add_gtest name)
  cmake_parse_arguments(T "OWN_MAIN" "" "LABELS;SOURCES;LIBS;PROPERTIES" ${ARGN})
  trelm_add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest ${T_LIBS})
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
  # gtest_discover_tests flattens a list-valued LABELS property (only the first label would
  # survive), so the labels are set on the discovered tests by an include that runs after them.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
       "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  foreach(label ${T_LABELS})
    set_property(GLOBAL APPEND PROPERTY TRELM_TESTS_${label} ${name})
  endforeach()
endfunction()

# Umbrella targets that build every test executable carrying a label (the sanitizer runs use them).
function(trelm_add_label_target target label)
  get_property(tests GLOBAL PROPERTY TRELM_TESTS_${label})
  add_custom_target(${target})
  if(tests)
    add_dependencies(${target} ${tests})
  endif()
endfunction()

# trelm_add_man_page_tests(<prefix> <page> LABELS l1 l2 [PROPERTIES prop value ...] COMMAND cmd...)
# <prefix>_man_page_matches_help: the manual page names the options that `cmd... --help` names,
# and no other (with the commands and exit statuses where the help has tables of them);
# <prefix>_man_page_reads_cleanly: groff reads it without a warning.
function(trelm_add_man_page_tests prefix page)
  cmake_parse_arguments(PARSE_ARGV 2 T "" "" "LABELS;PROPERTIES;COMMAND")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${prefix}_man_page_matches_help
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/man_matches_help.py ${page} ${T_COMMAND})
  set_tests_properties(${prefix}_man_page_matches_help PROPERTIES LABELS "${T_LABELS}" TIMEOUT 60 ${T_PROPERTIES})
  find_program(TRELM_GROFF groff)
  if(TRELM_GROFF)
    add_test(NAME ${prefix}_man_page_reads_cleanly
      COMMAND sh -c "warnings=$(\"$0\" -man -ww -z \"$1\" 2>&1) && test -z \"$warnings\" || { echo \"$warnings\"; exit 1; }"
              ${TRELM_GROFF} ${page})
    set_tests_properties(${prefix}_man_page_reads_cleanly PROPERTIES LABELS "${T_LABELS}" TIMEOUT 30)
  endif()
endfunction()
