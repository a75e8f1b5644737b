# What `cmake --install` puts where, and the two Debian packages that
# `cpack -G DEB` (`make package`) makes of it: `tarvex` (the tray program,
# tarvex-cli and their desktop files) and `tarvex-tickerd` (the server and its
# systemd user units).
include(GNUInstallDirs)

set(TARVEX_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(TARVEX_GENERATED_DOCS ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS tarvex tarvex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarvex)
install(TARGETS tarvex-tickerd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tickerd)

install(FILES ${TARVEX_PACKAGING_DIR}/org.tarvex.Tarvex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tarvex)
install(FILES ${TARVEX_PACKAGING_DIR}/org.tarvex.Tarvex.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tarvex)
install(DIRECTORY ${TARVEX_PACKAGING_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT tarvex)

# Manual pages and the Debian changelog go in gzip-compressed, without a
# time stamp, so that a rebuild gives the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(TARVEX_GZIPPED)
function(tarvex_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVEX_GENERATED_DOCS}
        COMMAND sh -c "\"$1\" -9n < \"$2\" > \"$3\"" sh ${GZIP_EXECUTABLE} ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
    set(TARVEX_GZIPPED ${TARVEX_GZIPPED} ${output} PARENT_SCOPE)
endfunction()
foreach(page tarvex tarvex-cli tarvex-tickerd)
    tarvex_gzip(${TARVEX_PACKAGING_DIR}/man/${page}.1 ${TARVEX_GENERATED_DOCS}/${page}.1.gz)
endforeach()
tarvex_gzip(${TARVEX_PACKAGING_DIR}/debian/changelog
            ${TARVEX_GENERATED_DOCS}/changelog.Debian.gz)
add_custom_target(tarvex-docs ALL DEPENDS ${TARVEX_GZIPPED})

install(FILES ${TARVEX_GENERATED_DOCS}/tarvex.1.gz ${TARVEX_GENERATED_DOCS}/tarvex-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tarvex)
install(FILES ${TARVEX_GENERATED_DOCS}/tarvex-tickerd.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tickerd)
foreach(component tarvex tickerd)
    if(component STREQUAL "tarvex")
        set(package tarvex)
    else()
        set(package tarvex-tickerd)
    endif()
    install(FILES ${TARVEX_PACKAGING_DIR}/debian/copyright
                  ${TARVEX_GENERATED_DOCS}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    install(FILES ${TARVEX_PACKAGING_DIR}/debian/lintian/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endforeach()

# systemd looks for user units under <prefix>/lib, whatever the multiarch
# libdir. The service names the server by its installed path, known only at
# install time (cpack installs into /usr, a developer maybe into /usr/local).
install(FILES ${TARVEX_PACKAGING_DIR}/systemd/tarvex-tickerd.socket
        DESTINATION lib/systemd/user COMPONENT tickerd)
install(FILES ${TARVEX_PACKAGING_DIR}/systemd/80-tarvex-tickerd.preset
        DESTINATION lib/systemd/user-preset COMPONENT tickerd)
install(CODE "
    set(TARVEX_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/tarvex-tickerd.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${TARVEX_PACKAGING_DIR}/systemd/tarvex-tickerd.service.in\" \"\${unit}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
    " COMPONENT tickerd)

set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "Tarvex")
set(CPACK_PACKAGE_CONTACT "Tarvex developers <dev@tarvex.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tarvex.example.org/")
# The install(CODE) above must see the package's own prefix, /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL tarvex tickerd)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE tarvex)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TARVEX_PACKAGE_NAME tarvex)
# CPACK_PACKAGE_DESCRIPTION_SUMMARY is left unset: each description's first
# line is that package's own synopsis.
file(READ ${TARVEX_PACKAGING_DIR}/debian/tarvex.description CPACK_DEBIAN_TARVEX_DESCRIPTION)
# The yen sign and the Chinese labels need a CJK font; DejaVu has neither.
set(CPACK_DEBIAN_TARVEX_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_TARVEX_PACKAGE_RECOMMENDS "tarvex-tickerd, dbus-user-session")

set(CPACK_DEBIAN_TICKERD_PACKAGE_NAME tarvex-tickerd)
set(CPACK_DEBIAN_TICKERD_PACKAGE_SECTION net)
file(READ ${TARVEX_PACKAGING_DIR}/debian/tarvex-tickerd.description
     CPACK_DEBIAN_TICKERD_DESCRIPTION)
# Live mode talks HTTPS to the exchanges.
set(CPACK_DEBIAN_TICKERD_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_TICKERD_PACKAGE_CONTROL_EXTRA
    ${TARVEX_PACKAGING_DIR}/debian/tarvex-tickerd/postinst
    ${TARVEX_PACKAGING_DIR}/debian/tarvex-tickerd/postrm)

include(CPack)
