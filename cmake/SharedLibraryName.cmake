# cardexo_shared_library_name(TARGET OUT): the name the dynamic loader knows the shared library of
# an imported TARGET (a pkg-config one) by, its SONAME, for a library the program opens itself.
function(cardexo_shared_library_name target out)
  get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  foreach(library ${libraries})
    if(library MATCHES "\\.so$" AND EXISTS "${library}")
      execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE dump
                      RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND dump MATCHES "SONAME +([^ \n]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "Cannot find the SONAME of ${target} (${libraries}) with ${CMAKE_OBJDUMP}")
endfunction()
