# cardexo_shared_library_name(TARGET NAME OUT): the name the dynamic loader knows libNAME.so of an
# imported TARGET (a pkg-config one) by, its SONAME, for a library the program opens itself.
function(cardexo_shared_library_name target name out)
  get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  foreach(library ${libraries})
    get_filename_component(file "${library}" NAME)
    if(file STREQUAL "lib${name}.so" AND EXISTS "${library}")
      execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE dump
                      RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND dump MATCHES "SONAME +([^ \n]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "Cannot find the SONAME of lib${name}.so in ${target} (${libraries})")
endfunction()
