# cmake --install puts the bundle under PREFIX/lib/vornakel/, links the two programs into
# PREFIX/bin/, and adds the desktop entry and the icon; for the browsers, the native host's
# manifests, the Firefox package and the unpacked Chromium extension (InstallBrowserFiles.cmake
# says where).
include(GNUInstallDirs)
option(VORNAKEL_INSTALL_BROWSER_SYSTEM_FOLDERS
       "Install the browsers' host manifests and the Firefox package into the browsers' system folders whatever the prefix"
       OFF)

set(bundle_name "${VORNAKEL_DISPLAY_NAME}.app")
set(install_bundle "${CMAKE_INSTALL_LIBDIR}/vornakel/${bundle_name}")

install(FILES "${VORNAKEL_BUNDLE_CONTENTS}/Info.plist" DESTINATION "${install_bundle}/Contents")
install(TARGETS VornakelDownloader RUNTIME DESTINATION "${install_bundle}/Contents/MacOS")
install(TARGETS Kettlon RUNTIME DESTINATION "${install_bundle}/Contents/Resources")
set(native_host_in_bundle "Contents/Resources/vornakel-native-host")
if(TARGET vornakel-native-host)
    install(TARGETS vornakel-native-host RUNTIME DESTINATION "${install_bundle}/Contents/Resources")
endif()
install(DIRECTORY "${VORNAKEL_BUNDLE_CONTENTS}/Resources/" DESTINATION "${install_bundle}/Contents/Resources"
        PATTERN "Kettlon" EXCLUDE PATTERN "vornakel-native-host" EXCLUDE)

install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${install_bundle}/Contents/MacOS/VornakelDownloader\"
         \"\${prefix}/${CMAKE_INSTALL_BINDIR}/vornakel-downloader\" SYMBOLIC)
    file(CREATE_LINK \"../${install_bundle}/Contents/Resources/Kettlon\"
         \"\${prefix}/${CMAKE_INSTALL_BINDIR}/kettlon\" SYMBOLIC)
")

install(FILES "${PROJECT_SOURCE_DIR}/app/resources/lorvane.quintel.VornakelDownloader.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/app/resources/Icon Blue.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps"
        RENAME "lorvane.quintel.VornakelDownloader.png")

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
