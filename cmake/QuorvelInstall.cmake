# What `cmake --install` puts on a machine, in five components that CPack
# turns into Debian packages (names in quorvel_package_<component>):
#   runtime  libQuorvelSell.so.1, the core module a print server loads;
#   varmek   libvarmek.so.1, the template generator the core module links;
#   dev      the public headers, the libQuorvelSell.so link, the CMake package
#            (find_package(Quorvel) -> Quorvel::core) and quorvel.pc;
#   host     the command-line print server quorvel-host;
#   desktop  fentaro and lumidor with their menu entries and icons.
# Every component carries its copyright file and changelog, the programs
# their manual pages, the libraries their lintian overrides (each says why). Tests, benchmarks, fuzz targets and the static helper
# libraries stay in the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorvel_package_runtime libquorvelsell${PROJECT_VERSION_MAJOR})
set(quorvel_package_varmek libvarmek${PROJECT_VERSION_MAJOR})
set(quorvel_package_dev libquorvelsell-dev)
set(quorvel_package_host quorvel-host)
set(quorvel_package_desktop quorvel-desktop)

set(quorvel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
set(quorvel_man_dir ${PROJECT_BINARY_DIR}/packaging/man)
file(MAKE_DIRECTORY ${quorvel_man_dir})

# Shared libraries are not executables: read-only for all, writable for root.
set(quorvel_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS QuorvelSell EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PERMISSIONS ${quorvel_library_permissions})
# No headers of the generator are installed, so nothing links it by name.
install(TARGETS varmek
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT varmek NAMELINK_SKIP
  PERMISSIONS ${quorvel_library_permissions})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/include/quorvel
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev FILES_MATCHING PATTERN "*.h")

install(EXPORT QuorvelTargets NAMESPACE Quorvel:: DESTINATION ${quorvel_cmake_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/QuorvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/QuorvelConfig.cmake INSTALL_DESTINATION ${quorvel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/QuorvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/QuorvelConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/QuorvelConfigVersion.cmake
  DESTINATION ${quorvel_cmake_dir} COMPONENT dev)

file(RELATIVE_PATH QUORVEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUORVEL_PC_TO_PREFIX ${QUORVEL_PC_TO_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvel.pc.in ${PROJECT_BINARY_DIR}/packaging/quorvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/quorvel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(TARGETS quorvel-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)

foreach(program fentaro lumidor)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  endif()
endforeach()

# Manual pages, compressed as Debian wants them (gzip -9n: no name, no time).
# quorvel-host's is made from its help texts by help2man once it is built.
function(quorvel_gzip source output)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${source} VERBATIM)
endfunction()
set(quorvel_man_pages)
foreach(program fentaro lumidor)
  if(TARGET ${program})
    quorvel_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${program}.1 ${quorvel_man_dir}/${program}.1.gz)
    list(APPEND quorvel_man_pages ${quorvel_man_dir}/${program}.1.gz)
    install(FILES ${quorvel_man_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
  endif()
endforeach()
find_program(QUORVEL_HELP2MAN help2man)
if(QUORVEL_HELP2MAN)
  add_custom_command(OUTPUT ${quorvel_man_dir}/quorvel-host.1.gz
    COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:quorvel-host> -DVERSION=${PROJECT_VERSION}
            -DOUT=${quorvel_man_dir}/quorvel-host.1.gz -P ${PROJECT_SOURCE_DIR}/packaging/host-manpage.cmake
    DEPENDS quorvel-host ${PROJECT_SOURCE_DIR}/packaging/host-manpage.cmake VERBATIM)
  list(APPEND quorvel_man_pages ${quorvel_man_dir}/quorvel-host.1.gz)
  install(FILES ${quorvel_man_dir}/quorvel-host.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
else()
  message(STATUS "help2man not found: quorvel-host is installed without its manual page")
endif()

# /usr/share/doc/PACKAGE of every package: the copyright file and the
# changelog (the packages are native, so "changelog.gz").
quorvel_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(quorvel_package_files ALL DEPENDS ${quorvel_man_pages} ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
set(quorvel_components runtime varmek dev host)
if(TARGET fentaro OR TARGET lumidor)
  list(APPEND quorvel_components desktop)
endif()
foreach(component runtime varmek)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/${quorvel_package_${component}}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endforeach()
foreach(component ${quorvel_components})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${quorvel_package_${component}} COMPONENT ${component})
endforeach()
