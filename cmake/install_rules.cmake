# Where `cmake --install` and the Debian package put the program and its libraries. The installed
# tree runs from wherever it lands: the program finds its libraries beside it through $ORIGIN,
# and no path of the build folder stays in a binary (CMake rewrites the build RPATH on install).
include(GNUInstallDirs)

# Everything installed belongs to a package (a component): the command line and its documents to
# the one that needs no Qt, unless an install() says otherwise.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME cli)
# The Debian packages of the components; the program names them when a part is not installed.
set(DORKA_CLI_PACKAGE dorka)
set(DORKA_WINDOW_PACKAGE libdorka${PROJECT_VERSION_MAJOR})
set(DORKA_DEV_PACKAGE libdorka-dev)
set(DORKA_CHART_PACKAGE libdorka-chart${PROJECT_VERSION_MAJOR})

file(RELATIVE_PATH dorka_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})

# A program of the package, in bin.
function(dorka_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${dorka_bin_to_lib}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# A shared library of the package `component`: versioned as the project (libNAME.so.MAJOR is the
# SONAME, libNAME.so.MAJOR.MINOR.PATCH the file), in the library folder. Its public headers (a
# HEADERS file set) and its unversioned link, for those who build against it, go to the
# development package `dev`; a library without headers is only ever loaded by its SONAME and
# gets no unversioned link.
function(dorka_install_library target component)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  get_target_property(header_sets ${target} HEADER_SETS)
  if(header_sets)
    install(TARGETS ${target}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
              NAMELINK_COMPONENT dev
            FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  else()
    install(TARGETS ${target}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} NAMELINK_SKIP)
  endif()
endfunction()
