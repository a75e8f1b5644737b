# `cmake --install` and `cpack -G DEB` from the build directory.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(icon tarvex.svg tarvex.png)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons/${icon})
        get_filename_component(ext ${icon} EXT)
        if(ext STREQUAL ".svg")
            install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/${icon}
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
        else()
            install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/${icon}
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
        endif()
    endif()
endforeach()

set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "Tarvex")
set(CPACK_PACKAGE_CONTACT "Tarvex developers <dev@tarvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bitcoin and Litecoin prices in the system tray")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The yen sign and the Chinese labels need a CJK font; DejaVu has neither.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session")
include(CPack)
