# A program linked statically holds parts of the libraries the toolchain had at its link: the C
# library, the C++ library, the compiler's own, and the start files. Each is asked of the
# compiler (-print-file-name, which a cross compiler and mingw-w64 answer for their own), and the
# program is linked again when one changes: when it is newer than the program, and when a package
# upgrade puts in one older than the program, as dpkg does, keeping the package's time. That
# renames it into its folder, whose time is then the upgrade's: so the folders count too, and
# anything else put into them links the program again, which costs a second.
# Usage: netcfg_link_again_when_changed(TARGET FILE...), FILE as the link takes it: libc.a, crt1.o.
function(netcfg_link_again_when_changed target)
  set(depends "")
  foreach(name IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # One the compiler does not find, it names back bare: that toolchain links no such file.
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH ${path} path)
      get_filename_component(folder ${path} DIRECTORY)
      list(APPEND depends ${path} ${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES depends)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()
