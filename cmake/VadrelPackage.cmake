# Debian packages of the two install components (scripts/build-deb.sh runs
# CPack on a build tree): libvadrel-callback<SONAME major> with the versioned
# libraries, libvadrel-callback-dev with the rest, below the prefix /usr.

# What the -dev package needs beyond the runtime package of the same version:
# the packages whose headers the public headers include, and oneTBB, which
# the CMake package and the pkg-config file name as a dependency. One entry per
# package, in Debian's Depends syntax.
set(VADREL_DEB_DEV_DEPENDS "libboost-dev (>= 1.74)" "libtbb-dev (>= 2021)")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Vadrel.Callback maintainers <maintainers@users.noreply.c-seed-424a1ace.example>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped as Debian ships libraries; the dynamic symbol table stays.
set(CPACK_STRIP_FILES ON)
# The pkg-config files of a package name /usr itself (cmake/VadrelPackagePrefix.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VadrelPackagePrefix.cmake)

# The runtime package is named after the SONAME (lib<name><major>), as
# Debian's policy for shared libraries asks; dpkg-shlibdeps finds what the
# libraries link (libc6, libstdc++6, ...), and the shlibs file lets packages
# built against ours depend on this version or a later one (only the package
# with shared libraries in it gets one).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvadrel-callback${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The first line of a description is its synopsis; CPack indents the rest.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Host callbacks over a hierarchical model (shared libraries)
Vadrel.Callback calls a host's callbacks when the parts of a model of typed,
named objects that they watch change. This package holds the shared
libraries Vadrel.Callback, Vadrel.StateEngine.Model and
Vadrel.StateEngine.Agents.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvadrel-callback-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
list(JOIN VADREL_DEB_DEV_DEPENDS ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)
# Adds "<runtime package> (= <this version>)" to the -dev package's Depends.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Host callbacks over a hierarchical model (development files)
Vadrel.Callback calls a host's callbacks when the parts of a model of typed,
named objects that they watch change. This package holds the headers, the
CMake package (find_package(Vadrel)) and the pkg-config files.")

include(CPack)
