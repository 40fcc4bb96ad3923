# Debian package: `cpack -G DEB` in a build directory (Release, configured
# with -DCMAKE_INSTALL_PREFIX=/usr so that every file lands where Debian's
# shells look). The package holds what `cmake --install` installs: the
# binary, the manual page, the shell functions and the completions.
set(CPACK_PACKAGE_NAME tov)
set(CPACK_PACKAGE_VENDOR "The tov developers")
set(CPACK_PACKAGE_CONTACT "The tov developers <tov@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change to a directory by its name, wherever it lies")
set(CPACK_PACKAGE_DESCRIPTION
    "tov moves the shell to a directory named only by its last component, by a few
trailing components or by a wildcard pattern, wherever it lies. It keeps
plain-text lists of every known directory, built by a disk scan, and lets the
user choose among several matches in a numbered list, a full-screen list or a
full-screen tree browser. It also keeps a stack of recent directories,
aliases, banned paths and scan exclusions. Shell functions for sh, bash, zsh,
ksh and fish, and completions for bash, zsh and fish, are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps lists the shared libraries the binary needs, when it is
# installed (none for the fully static release binary).
find_program(TOV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TOV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libncursesw6, libtinfo6")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "tov: the Debian package is best built with -DCMAKE_INSTALL_PREFIX=/usr")
endif()
include(CPack)
