# cardexo_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS label...])
# One GoogleTest executable per subsystem. Its main (tests/support) points HOME and the XDG
# folders at a fresh temporary folder and runs under the offscreen platform, and CTest runs each
# test case in a process of its own.
#
# The programs whose tests drive widgets carry the label `widgets`; with the end-to-end scenarios
# (label `e2e`) they make `cardexo_sanitizer_suite`, what the sanitizer run builds and runs.
set(CARDEXO_WIDGET_TEST_PROGRAMS
  platform_tests controls_tests shell_tests library_tests record_views_tests use_appearance_tests
  use_groupsbar_tests use_groups_tests use_output_tests use_section_tests structure_editor_tests
  cloud_tests device_sync_tests)
add_custom_target(cardexo_sanitizer_suite)
add_dependencies(cardexo_sanitizer_suite cardexo)

function(cardexo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The network and printing inside: the tests run without the program's modules beside them.
  target_link_libraries(${name} PRIVATE cardexo_test_main cardexo_network_builtin
    cardexo_print_builtin ${ARG_LIBS})
  set(labels ${ARG_LABELS})
  if(name IN_LIST CARDEXO_WIDGET_TEST_PROGRAMS)
    list(APPEND labels widgets)
  endif()
  # Each case ends itself past 120 s times the machine's scale (tests/support/TestMain.cpp);
  # CTest's limit is the backstop for the largest scale.
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 2400)
  if(labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  if(labels MATCHES "widgets|e2e")
    add_dependencies(cardexo_sanitizer_suite ${name})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
