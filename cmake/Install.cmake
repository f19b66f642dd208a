# cmake --install puts the bundle under PREFIX/lib/vornakel/, links the two programs into
# PREFIX/bin/, and adds the desktop entry and the icon.
include(GNUInstallDirs)

set(bundle_name "${VORNAKEL_DISPLAY_NAME}.app")
set(install_bundle "${CMAKE_INSTALL_LIBDIR}/vornakel/${bundle_name}")

install(FILES "${VORNAKEL_BUNDLE_CONTENTS}/Info.plist" DESTINATION "${install_bundle}/Contents")
install(TARGETS VornakelDownloader RUNTIME DESTINATION "${install_bundle}/Contents/MacOS")
install(TARGETS Kettlon RUNTIME DESTINATION "${install_bundle}/Contents/Resources")
install(DIRECTORY "${VORNAKEL_BUNDLE_CONTENTS}/Resources/" DESTINATION "${install_bundle}/Contents/Resources"
        PATTERN "Kettlon" EXCLUDE)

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
