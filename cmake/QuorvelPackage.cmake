# Debian packages of the install components (`scripts/run package`):
#   libquorvel       the core module, the template generator, headers and the
#                    CMake and pkg-config files a print server builds against;
#   quorvel-host     the command-line print server;
#   quorvel-desktop  the waveform editor and the parameter tool.
# dpkg-shlibdeps works out the Depends on the system's runtime packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@quorvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print-data path of an industrial inkjet printer")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# quorvel-host links libvarmek.so from libquorvel: found in the build tree,
# its dependency comes from the component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/varmek ${PROJECT_BINARY_DIR}/core)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libquorvel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOST_PACKAGE_NAME quorvel-host)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quorvel-desktop)

set(CPACK_COMPONENTS_ALL library host)
if(TARGET fentaro OR TARGET lumidor)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
include(CPack)

cpack_add_component(library DISPLAY_NAME "core module"
  DESCRIPTION "libQuorvelSell.so, the core module a print server loads, with libvarmek.so, the public headers, find_package(Quorvel) and quorvel.pc")
cpack_add_component(host DISPLAY_NAME "quorvel-host" DEPENDS library
  DESCRIPTION "quorvel-host, the command-line print server: template folders, job files from pictures and TIFF separations, prints into head streams")
cpack_add_component(desktop DISPLAY_NAME "desktop programs"
  DESCRIPTION "fentaro, the waveform editor, and lumidor, the print-wave parameter tool")
