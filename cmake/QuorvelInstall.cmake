# What `cmake --install` puts on a machine, in three components that CPack
# turns into three Debian packages:
#   library  libQuorvelSell.so and libvarmek.so, the public headers, the CMake
#            package (find_package(Quorvel) -> Quorvel::core) and quorvel.pc;
#   host     the command-line print server quorvel-host;
#   desktop  fentaro and lumidor with their menu entries and icons.
# Tests, benchmarks, fuzz targets and the static helper libraries stay in the
# build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorvel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)

install(TARGETS QuorvelSell EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT library)
install(TARGETS varmek
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT library)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/include/quorvel
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library FILES_MATCHING PATTERN "*.h")

install(EXPORT QuorvelTargets NAMESPACE Quorvel:: DESTINATION ${quorvel_cmake_dir} COMPONENT library)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/QuorvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/QuorvelConfig.cmake INSTALL_DESTINATION ${quorvel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/QuorvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/QuorvelConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/QuorvelConfigVersion.cmake
  DESTINATION ${quorvel_cmake_dir} COMPONENT library)

file(RELATIVE_PATH QUORVEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUORVEL_PC_TO_PREFIX ${QUORVEL_PC_TO_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvel.pc.in ${PROJECT_BINARY_DIR}/packaging/quorvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/quorvel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)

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
