# Debian packages of the install components (`scripts/run package`), names
# from QuorvelInstall.cmake:
#   libquorvelsell1     the core module, named after its SONAME;
#   libvarmek1          the template generator, named after its SONAME;
#   libquorvelsell-dev  headers, CMake and pkg-config files to build against;
#   quorvel-host        the command-line print server;
#   quorvel-desktop     the waveform editor and the parameter tool.
# Binaries are stripped; scripts/package keeps their debug symbols beside the
# packages (CPack's own -dbgsym packages list their files by the builder's
# paths in md5sums and carry no copyright file or changelog).
# dpkg-shlibdeps works out the Depends on the system's runtime packages; the
# library packages carry shlibs files and activate the ldconfig trigger.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@quorvel.invalid>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# quorvel-host links libvarmek.so from libvarmek1: found in the build tree,
# its dependency comes from the component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/varmek ${PROJECT_BINARY_DIR}/core)

foreach(component runtime varmek dev host desktop)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${quorvel_package_${component}})
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_VARMEK_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION misc)
# The libraries' packages activate ldconfig through a trigger (CPack still
# adds its ldconfig calls: see packaging/lintian/).
foreach(component runtime varmek)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/library/triggers)
endforeach()

set(CPACK_COMPONENTS_ALL ${quorvel_components})
include(CPack)

# First line the synopsis, the rest the extended description (80 columns).
cpack_add_component(runtime DISPLAY_NAME "core module"
  DESCRIPTION "core module of the Quorvel print-data path
libQuorvelSell.so.1, the shared library a print server loads: it maps the
rasterised job, reads each print pass, applies the pass masks and arranges
the pass data for the print-head family.")
cpack_add_component(varmek DISPLAY_NAME "template generator"
  DESCRIPTION "template generator of the Quorvel print-data path
libvarmek.so.1 turns grey pictures into dot patterns by ordered dithering
against a blue-noise tile; the core module makes its fog masks with it.")
cpack_add_component(dev DISPLAY_NAME "development files" DEPENDS runtime
  DESCRIPTION "development files of the Quorvel core module
The public headers of libQuorvelSell, the libQuorvelSell.so link, the CMake
package (find_package(Quorvel) gives Quorvel::core) and quorvel.pc for
print servers built against the core module.")
cpack_add_component(host DISPLAY_NAME "quorvel-host" DEPENDS runtime varmek
  DESCRIPTION "command-line print server of the Quorvel print-data path
quorvel-host writes template folders, makes job files from pictures and TIFF
separations, and prints jobs through the core module into head streams with
a coverage report and previews.")
cpack_add_component(desktop DISPLAY_NAME "desktop programs"
  DESCRIPTION "waveform editor and print-wave parameter tool
fentaro edits the piezo drive waveforms of a print head; lumidor edits the
print-wave parameter file of the print-head types and their dot modes.")
