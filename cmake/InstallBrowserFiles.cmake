# Run by cmake --install (Install.cmake sets the vornakel_* variables first). Writes the host
# manifests with the installed host's path and puts them, and the Firefox package, where the
# browsers look for them:
#   system folders (the prefix is /usr, or VORNAKEL_INSTALL_BROWSER_SYSTEM_FOLDERS is ON):
#     /usr/lib/mozilla/native-messaging-hosts/NAME.json                    Firefox
#     /usr/lib/mozilla/extensions/{ec8030f7-…}/GECKO-ID.xpi                Firefox (unsigned: ESR)
#     /etc/chromium/native-messaging-hosts/NAME.json                       Chromium
#     /etc/opt/chrome/native-messaging-hosts/NAME.json                     Chrome
#   otherwise the same under the prefix: PREFIX/lib/mozilla/…, PREFIX/etc/chromium/…, PREFIX/etc/opt/chrome/…
set(firefox_application_id "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}")

if(vornakel_system_folders OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(mozilla_dir "/usr/lib/mozilla")
    set(etc_dir "/etc")
else()
    set(mozilla_dir "${CMAKE_INSTALL_PREFIX}/lib/mozilla")
    set(etc_dir "${CMAKE_INSTALL_PREFIX}/etc")
endif()

set(VORNAKEL_NATIVE_HOST_PATH "${CMAKE_INSTALL_PREFIX}/${vornakel_host_in_prefix}")
foreach(browser firefox chromium)
    configure_file("${vornakel_manifests_dir}/${browser}.json"
                   "${vornakel_manifests_dir}/installed/${browser}/${vornakel_host_name}.json" @ONLY)
endforeach()

file(INSTALL DESTINATION "${mozilla_dir}/native-messaging-hosts" TYPE FILE
     FILES "${vornakel_manifests_dir}/installed/firefox/${vornakel_host_name}.json")
foreach(chromium_dir "${etc_dir}/chromium" "${etc_dir}/opt/chrome")
    file(INSTALL DESTINATION "${chromium_dir}/native-messaging-hosts" TYPE FILE
         FILES "${vornakel_manifests_dir}/installed/chromium/${vornakel_host_name}.json")
endforeach()
file(INSTALL DESTINATION "${mozilla_dir}/extensions/${firefox_application_id}" TYPE FILE
     RENAME "${vornakel_firefox_extension_id}.xpi" FILES "${vornakel_xpi}")
