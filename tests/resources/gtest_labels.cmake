# trelm_label_discovered_tests(<target> <label>...)
# Gives every test discovered in <target> all the labels. gtest_discover_tests
# (CMake 3.25) flattens a list-valued LABELS property, so a test registered with
# "LABELS a b" carries only "a"; this include runs after the discovered tests
# are added and sets the whole list.
function(trelm_label_discovered_tests target)
  set(labels "${ARGN}")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${file}" "if(DEFINED ${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
