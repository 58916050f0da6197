# System libraries that are not among Windows' known DLLs (the ones the system always takes from
# its own folder) are imported late: the loader would look for them beside the program first,
# where anyone may have put a library of that name, when the program starts. Bound on their
# first call instead, they come from the system folder alone: zep.dll restricts the process's
# library search to it as it is loaded. zep_delayed_import(name) makes the target
# <name>_delayed, a delay-import library made by dlltool from cmake/delayed/<name>.def.
function(zep_delayed_import name)
  set(_def_source ${CMAKE_SOURCE_DIR}/cmake/delayed/${name}.def)
  set(_def ${CMAKE_BINARY_DIR}/delayed/${name}.def)
  set(_lib ${CMAKE_BINARY_DIR}/delayed/lib${name}_delayed.a)
  file(READ ${_def_source} _text)
  set(_kill_at)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The functions are stdcall: linked by their decorated names, imported by their plain ones.
    set(_kill_at --kill-at)
  else()
    string(REGEX REPLACE "@[0-9]+" "" _text "${_text}")
  endif()
  file(WRITE ${_def} "${_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_def_source})
  add_custom_command(OUTPUT ${_lib}
                     COMMAND ${CMAKE_DLLTOOL} --input-def ${_def} --output-delaylib ${_lib} ${_kill_at}
                     DEPENDS ${_def}
                     COMMENT "Delay-import library of ${name}.dll")
  add_custom_target(${name}_delayed_library DEPENDS ${_lib})
  add_library(${name}_delayed STATIC IMPORTED GLOBAL)
  set_target_properties(${name}_delayed PROPERTIES IMPORTED_LOCATION ${_lib})
  add_dependencies(${name}_delayed ${name}_delayed_library)
endfunction()
