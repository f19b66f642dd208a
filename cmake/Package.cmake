# The Debian package: `cpack --config BUILD/CPackConfig.cmake` (dev/package) packs what
# `cmake --install` installs, under /usr. The libraries the programs link decide most of
# Depends (dpkg-shlibdeps); what they need beyond libraries is named here.
set(VORNAKEL_PACKAGE_MAINTAINER "Vornakel Downloader developers <vornakel@quintel.lorvane>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornakel-downloader)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager for the Linux desktop")
# Lines of the long description, each shorter than 80 characters as dpkg wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Vornakel Downloader takes file downloads over from Firefox and fetches them"
    "itself, over HTTP and HTTPS, resuming a partly written file where it stopped,"
    "also after a restart or a crash. It checks the server's answer, asks for a"
    "login when a server wants one, keeps a queue within the limits you set, and"
    "shows the overall progress in the system tray."
    ""
    "The package also holds kettlon, which hands a download over from a terminal"
    "or a script, and vornakel-fetch, which downloads one file with the same"
    "engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${VORNAKEL_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORNAKEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORNAKEL_WEBSITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The hand-off and the single instance need a session bus; the bell needs GStreamer's playback
# elements and its MP3 decoder (without them the application stays silent, nothing fails); Qt's
# translations give the dialogs' standard buttons the language of the application's own texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "default-dbus-session-bus | dbus-session-bus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "ca-certificates, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firefox-esr | firefox")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
