# A module of the program (see platform/ProgramModule.h): a shared object named `output_name`.so
# beside the program in the build tree and in the modules folder once installed, showing only
# its entry point: SOURCES its entry point's files, LINK what it carries.
function(cardexo_program_module target output_name)
  cmake_parse_arguments(PARSE_ARGV 2 MODULE "" "" "SOURCES;LINK")
  add_library(${target} MODULE ${MODULE_SOURCES})
  target_link_libraries(${target} PRIVATE ${MODULE_LINK})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  install(TARGETS ${target} LIBRARY DESTINATION "${CARDEXO_INSTALL_MODULES_DIR}")
endfunction()

# The inside of a module, linked into the module and into the tests: position independent, and
# hidden so that the module shows nothing but its entry point.
function(cardexo_module_inside target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
