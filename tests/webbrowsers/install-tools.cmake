# cmake -DNPM=… -DSOURCE_DIR=… -DTOOLS_DIR=… -P install-tools.cmake
# Installs the packages of SOURCE_DIR/package-lock.json into TOOLS_DIR with npm ci, unless
# that lock file is installed there already. Never downloads a browser: the tests run
# Debian's.
file(SHA256 "${SOURCE_DIR}/package-lock.json" wanted)
set(stamp "${TOOLS_DIR}/installed-lock.sha256")
if(EXISTS "${stamp}" AND EXISTS "${TOOLS_DIR}/node_modules")
    file(READ "${stamp}" installed)
    if(installed STREQUAL wanted)
        message(STATUS "The browser test tools are installed.")
        return()
    endif()
endif()

file(MAKE_DIRECTORY "${TOOLS_DIR}")
file(REMOVE "${stamp}")
file(COPY "${SOURCE_DIR}/package.json" "${SOURCE_DIR}/package-lock.json" DESTINATION "${TOOLS_DIR}")
set(ENV{PUPPETEER_SKIP_DOWNLOAD} 1)
execute_process(COMMAND "${NPM}" ci --ignore-scripts --no-audit --no-fund
                WORKING_DIRECTORY "${TOOLS_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${status}): the browser tests cannot run without puppeteer-core.")
endif()
file(WRITE "${stamp}" "${wanted}")
