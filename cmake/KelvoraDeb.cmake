# The Debian package, made by CPack from the same install() rules that
# cmake --install follows (make deb: build-deb/kelvora_<version>_amd64.deb).
# Its dependencies come from the binary (dpkg-shlibdeps), so it pulls
# run-time libraries only.

set(KELVORA_MAINTAINER "The Kelvora developers <developers@kelvora.org>")

# A Debian changelog, dated by the commit it is built from where there is one,
# so that the same sources give the same package.
set(changelog_date "")
if(GIT_FOUND AND KELVORA_VERSION MATCHES "\\+git\\.")
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%aD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE changelog_date ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(changelog_date STREQUAL "")
    string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(KELVORA_CHANGELOG_DATE "${changelog_date}")
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog)
add_custom_target(kelvora_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${KELVORA_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VERSION ${KELVORA_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELVORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial-port terminal with a text and hexadecimal display")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvora talks to a device on a serial line: a USB adapter, a board's UART,
or a port on a serial server on the network (RFC 2217 or raw TCP). One
window: pick a port and its line settings, watch what arrives as text or as
hexadecimal bytes, send text or hexadecimal bytes once or every N
milliseconds. Its texts are Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no binary names them: Qt's X11 and Wayland platform
# plugins, without which there is no window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The CJK faces of the captions; Qt's own texts in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-arphic-uming, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
