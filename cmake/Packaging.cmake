# Installing like a Linux program, and the Debian package (cpack -G DEB).
#
# The monitor opens its user's guide from its own folder, so both live in a
# folder of their own under lib/, with the command in bin/ a link to it. The
# desktop entry and the hicolor icons put it in the application menu.

set(LSM_APP_DIR lib/lumenwick-sensor-monitor)

install(TARGETS lumenwick-sensor-monitor RUNTIME DESTINATION ${LSM_APP_DIR})
install(FILES ${LSM_GUIDE_PDF} DESTINATION ${LSM_APP_DIR})
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    message(STATUS \"Installing: \${bin}/lumenwick-sensor-monitor\")
    file(CREATE_LINK ../${LSM_APP_DIR}/lumenwick-sensor-monitor
         \"\${bin}/lumenwick-sensor-monitor\" SYMBOLIC)
")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumenwick-sensor-monitor.desktop
        DESTINATION share/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION share/icons)
# The manual page and the package's own documents, compressed as Debian
# wants them (gzip -n: no name or time stamp, so builds stay the same).
set(LSM_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
configure_file(${PROJECT_SOURCE_DIR}/packaging/lumenwick-sensor-monitor.1.in
               ${LSM_PACKAGE_DOCS}/lumenwick-sensor-monitor.1 @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(
    OUTPUT ${LSM_PACKAGE_DOCS}/lumenwick-sensor-monitor.1.gz ${LSM_PACKAGE_DOCS}/changelog.gz
    COMMAND ${GZIP} -9nf -k ${LSM_PACKAGE_DOCS}/lumenwick-sensor-monitor.1
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/doc/changelog
            > ${LSM_PACKAGE_DOCS}/changelog.gz
    DEPENDS ${LSM_PACKAGE_DOCS}/lumenwick-sensor-monitor.1
            ${PROJECT_SOURCE_DIR}/packaging/doc/changelog
    COMMENT "Compressing the manual page and the changelog")
add_custom_target(package-docs ALL
                  DEPENDS ${LSM_PACKAGE_DOCS}/lumenwick-sensor-monitor.1.gz
                          ${LSM_PACKAGE_DOCS}/changelog.gz)
install(FILES ${LSM_PACKAGE_DOCS}/lumenwick-sensor-monitor.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/doc/copyright ${LSM_PACKAGE_DOCS}/changelog.gz
        DESTINATION share/doc/lumenwick-sensor-monitor)
# A user unit: the capture runs as the user whose group may open the dongle.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumenwick-sensor-monitor-headless.service
        DESTINATION lib/systemd/user)

set(CPACK_PACKAGE_NAME lumenwick-sensor-monitor)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantrel <support@vantrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live monitor for tree-addressed wireless sensor networks")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lumenwick-sensor-monitor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_PACKAGE_DESCRIPTION
    "Lumenwick Sensor Monitor watches a small low-power wireless sensor network
through its sink, a USB dongle seen as a serial port named Quillon Application
UART. It draws every node that reports as a live, zoomable tree with its
temperature, address, time of last report and supply voltage, and follows the
dongle being plugged in and out.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vantrel.example/")
# The libraries come from the executable's own links (dpkg-shlibdeps), SQLite
# and libmosquitto among them; the plugins Qt loads at run time are not: the
# window needs a platform plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Arial's metric twin for the node labels; xdg-open hands the guide to a viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pdf-viewer")
set(CPACK_GENERATOR DEB)
include(CPack)
