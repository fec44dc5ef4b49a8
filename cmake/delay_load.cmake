# Import libraries whose DLLs are loaded when one of their functions is first called
# (the toolchain's delay-load helper) instead of at process start. The launcher's first
# paint needs none of these DLLs (README, Performance). delay/<dll>.def lists the functions
# called. Only known DLLs belong here: the helper loads by name (the common controls and
# the theme library are loaded from the system folder at run time instead).
find_program(KORVEL_DLLTOOL ${KORVEL_MINGW_TRIPLE}-dlltool REQUIRED)

# Links `target` (PUBLIC) to delay-load import libraries of the named DLLs.
function(korvel_delay_load target)
  set(out ${CMAKE_BINARY_DIR}/delay)
  set(libs)
  foreach(dll IN LISTS ARGN)
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/delay/${dll}.def def)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      string(REGEX REPLACE "@[0-9]+" "" def "${def}")  # no stack sizes in 64-bit names
    endif()
    file(GENERATE OUTPUT ${out}/${dll}.def CONTENT "${def}")
    add_custom_command(
      OUTPUT ${out}/lib${dll}_delay.a
      # Run in the output folder: dlltool names its symbols after the library's path.
      COMMAND ${KORVEL_DLLTOOL} --kill-at --input-def ${dll}.def
              --output-delaylib lib${dll}_delay.a
      WORKING_DIRECTORY ${out}
      DEPENDS ${out}/${dll}.def ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/delay/${dll}.def
      VERBATIM)
    list(APPEND libs ${out}/lib${dll}_delay.a)
  endforeach()
  add_custom_target(${target}_delay_libs DEPENDS ${libs})
  add_dependencies(${target} ${target}_delay_libs)
  target_link_libraries(${target} PUBLIC ${libs})
endfunction()
