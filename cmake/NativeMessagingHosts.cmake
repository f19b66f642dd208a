# The browsers' manifests for the native-messaging host, configured but for the host's path,
# which depends on where the host ends up: cmake --install writes the installed host's path
# (InstallBrowserFiles.cmake), the browser tests the host of each case. Sets
# VORNAKEL_HOST_MANIFEST_FIREFOX and VORNAKEL_HOST_MANIFEST_CHROMIUM to the two files.
set(VORNAKEL_NATIVE_HOST_PATH "@VORNAKEL_NATIVE_HOST_PATH@")
foreach(browser firefox chromium)
    string(TOUPPER "${browser}" upper)
    set(VORNAKEL_HOST_MANIFEST_${upper} "${CMAKE_BINARY_DIR}/native-messaging-hosts/${browser}.json")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/native-messaging-host.${browser}.json.in"
                   "${VORNAKEL_HOST_MANIFEST_${upper}}" @ONLY)
endforeach()
unset(VORNAKEL_NATIVE_HOST_PATH)
