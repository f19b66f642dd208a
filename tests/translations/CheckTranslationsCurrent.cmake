# Runs lupdate on the sources into a copy of each .ts file; the copy must equal the file. A text
# of the sources that a .ts lacks, or one it keeps that the sources no longer have, fails the
# test, and so does any word from lupdate (a tr() it cannot place is a text it leaves out).
#   cmake -DSETTINGS=translations-current.cmake -P CheckTranslationsCurrent.cmake
include("${SETTINGS}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(committed IN LISTS TRANSLATIONS)
    get_filename_component(name "${committed}" NAME)
    set(current "${WORK}/${name}")
    file(COPY_FILE "${committed}" "${current}")
    execute_process(COMMAND "${LUPDATE}" -silent ${OPTIONS} "@${SOURCE_LIST}" -ts "${current}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "")
        message(SEND_ERROR "lupdate on ${name} (status ${status}):\n${output}")
    endif()
    file(READ "${committed}" committed_text)
    file(READ "${current}" current_text)
    if(NOT committed_text STREQUAL current_text)
        execute_process(COMMAND diff -u "${committed}" "${current}")
        message(SEND_ERROR "${name} does not hold the texts of the sources as they are: build the "
                           "target update_translations, translate what it adds, and commit the file.")
    endif()
endforeach()
