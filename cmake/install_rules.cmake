# Where `cmake --install` and the Debian package put the program and its libraries. The installed
# tree runs from wherever it lands: the program finds its libraries beside it through $ORIGIN,
# and no path of the build folder stays in a binary (CMake rewrites the build RPATH on install).
include(GNUInstallDirs)

file(RELATIVE_PATH dorka_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})

# A program of the package, in bin.
function(dorka_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${dorka_bin_to_lib}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# A shared library of the package: versioned as the project (libNAME.so.MAJOR is the SONAME,
# libNAME.so.MAJOR.MINOR.PATCH the file), in the library folder with its unversioned link for
# loaders that open it by name, and its public headers when it has a HEADERS file set.
function(dorka_install_library target)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  get_target_property(header_sets ${target} HEADER_SETS)
  set(headers "")
  if(header_sets)
    set(headers FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ${headers})
endfunction()
