# What every target of the project is built with, in one place.
#   vornakel_build_options   products (the programs and their libraries): warnings, the strict Qt
#                            defines and the include root
#   vornakel_test_options    tests and benchmarks: the same without the string-cast defines, so
#                            that test tables may spell their texts as plain literals
# VORNAKEL_WARNINGS_AS_ERRORS turns every warning into an error (CI builds with it).
option(VORNAKEL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(vornakel_warnings INTERFACE)
target_compile_options(vornakel_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wformat=2
    $<$<BOOL:${VORNAKEL_WARNINGS_AS_ERRORS}>:-Werror>)
target_include_directories(vornakel_warnings INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_definitions(vornakel_warnings INTERFACE
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_STRICT_ITERATORS)

add_library(vornakel_build_options INTERFACE)
target_link_libraries(vornakel_build_options INTERFACE vornakel_warnings)
target_compile_definitions(vornakel_build_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY)

add_library(vornakel_test_options INTERFACE)
target_link_libraries(vornakel_test_options INTERFACE vornakel_warnings)
