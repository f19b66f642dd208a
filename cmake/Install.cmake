# What `cmake --install` and the Debian package put under PREFIX:
#   lib/vornakel/Vornakel Downloader.app/      the bundle, as the build assembles it
#   bin/vornakel-downloader, bin/kettlon       links to the bundle's two programs
#   bin/vornakel-fetch                         the one-shot downloader
#   share/applications/, share/metainfo/       the desktop entry and the AppStream metainfo
#   share/icons/hicolor/*/apps/                the application icon at every size, and as SVG
#   share/man/man1/                            the manual pages, compressed
#   the browsers' host manifests and the Firefox package, and share/vornakel/chromium-extension/
#                                              (InstallBrowserFiles.cmake says where)
# The target vornakel_products builds exactly what is installed: dev/run and dev/package build
# it instead of everything (tests and benchmarks included). A program that is installed joins
# it through vornakel_install_program.
include(GNUInstallDirs)
# Installing (and cpack, which installs first) needs the products only, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
option(VORNAKEL_INSTALL_BROWSER_SYSTEM_FOLDERS
       "Install the browsers' host manifests and the Firefox package into the browsers' system folders whatever the prefix"
       OFF)

set(VORNAKEL_WEBSITE_URL "https://quintel.lorvane/vornakel-downloader" CACHE STRING
    "The project's website: the software centres' homepage link; screenshots/ under it holds docs/screenshots")

add_custom_target(vornakel_products)
# The bundle's resources, and the extension: the Firefox package and the unpacked Chromium one.
add_dependencies(vornakel_products vornakel_bundle_resources vornakel-extension)

# vornakel_install_program(TARGET DESTINATION): installs a program and makes it a product.
function(vornakel_install_program target destination)
    install(TARGETS ${target} RUNTIME DESTINATION "${destination}")
    add_dependencies(vornakel_products ${target})
endfunction()

# The bundle lies in lib/ itself, not in a multiarch library folder: it is a program folder.
set(install_bundle "lib/vornakel/${VORNAKEL_DISPLAY_NAME}.app")

install(FILES "${VORNAKEL_BUNDLE_CONTENTS}/Info.plist" DESTINATION "${install_bundle}/Contents")
vornakel_install_program(VornakelDownloader "${install_bundle}/Contents/MacOS")
vornakel_install_program(Kettlon "${install_bundle}/Contents/Resources")
vornakel_install_program(vornakel-native-host "${install_bundle}/Contents/Resources")
# The programs among the resources are installed as programs, with their execute bits.
install(DIRECTORY "${VORNAKEL_BUNDLE_CONTENTS}/Resources/" DESTINATION "${install_bundle}/Contents/Resources"
        PATTERN "Kettlon" EXCLUDE PATTERN "vornakel-native-host" EXCLUDE)
vornakel_install_program(vornakel-fetch "${CMAKE_INSTALL_BINDIR}")
set(native_host_in_bundle "Contents/Resources/vornakel-native-host")

# Relative links, so that the tree works wherever it is unpacked (DESTDIR, a package, a chroot).
file(RELATIVE_PATH bin_to_bundle "/${CMAKE_INSTALL_BINDIR}" "/${install_bundle}")
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"${bin_to_bundle}/Contents/MacOS/${VORNAKEL_SHORT_NAME}\"
         \"\${bin}/vornakel-downloader\" SYMBOLIC)
    file(CREATE_LINK \"${bin_to_bundle}/Contents/Resources/Kettlon\" \"\${bin}/kettlon\" SYMBOLIC)
")

set(resources "${PROJECT_SOURCE_DIR}/app/resources")
install(FILES "${resources}/${VORNAKEL_BUNDLE_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
configure_file("${resources}/${VORNAKEL_BUNDLE_ID}.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/share/${VORNAKEL_BUNDLE_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/share/${VORNAKEL_BUNDLE_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${resources}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")

# Manual pages are installed compressed, as Debian's policy asks (gzip -9n: no name, no time,
# so that two builds give the same bytes).
find_program(GZIP_PROGRAM gzip REQUIRED)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/share/man")
set(compressed_pages)
foreach(page vornakel-downloader.1 kettlon.1 vornakel-fetch.1)
    set(source "${PROJECT_SOURCE_DIR}/docs/man/${page}")
    set(compressed "${CMAKE_BINARY_DIR}/share/man/${page}.gz")
    add_custom_command(
        OUTPUT "${compressed}"
        COMMAND "${GZIP_PROGRAM}" -9nc "${source}" > "${compressed}"
        DEPENDS "${source}"
        VERBATIM)
    list(APPEND compressed_pages "${compressed}")
endforeach()
add_custom_target(vornakel_manual_pages ALL DEPENDS ${compressed_pages})
add_dependencies(vornakel_products vornakel_manual_pages)
install(FILES ${compressed_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")


install(DIRECTORY "${VORNAKEL_EXTENSION_CHROMIUM_DIR}/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/vornakel/chromium-extension")
install(CODE "
    set(vornakel_system_folders ${VORNAKEL_INSTALL_BROWSER_SYSTEM_FOLDERS})
    set(vornakel_host_in_prefix \"${install_bundle}/${native_host_in_bundle}\")
    set(vornakel_host_name \"${VORNAKEL_NATIVE_HOST_NAME}\")
    set(vornakel_manifests_dir \"${CMAKE_BINARY_DIR}/native-messaging-hosts\")
    set(vornakel_xpi \"${VORNAKEL_EXTENSION_XPI}\")
    set(vornakel_firefox_extension_id \"${VORNAKEL_FIREFOX_EXTENSION_ID}\")
")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/InstallBrowserFiles.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/Package.cmake")
