# Fails when a C++ source or header is not formatted as the repository's .clang-format says,
# naming the files. The files are those git tracks, or without git (an unpacked copy) those
# under src, tests, bench and fuzz. No clang-format or no file is a failure, not a pass.
# cmake -DSOURCE_DIR=<repository> -DCLANG_FORMAT=<program> [-DGIT=<program>] -P CheckFormat.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "clang-format was not found when configuring; scripts/setup installs it")
endif()
if(NOT EXISTS "${SOURCE_DIR}/.clang-format")
    message(FATAL_ERROR "${SOURCE_DIR}/.clang-format is missing")
endif()

set(files "")
if(GIT)
    execute_process(COMMAND "${GIT}" ls-files -- "*.h" "*.cpp" WORKING_DIRECTORY "${SOURCE_DIR}"
        OUTPUT_VARIABLE tracked RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
        string(REGEX REPLACE "\n" ";" tracked "${tracked}")
        foreach(file IN LISTS tracked)
            # A tracked file deleted but not yet committed is not there to check.
            if(file AND EXISTS "${SOURCE_DIR}/${file}")
                list(APPEND files "${file}")
            endif()
        endforeach()
    endif()
endif()
if(NOT files)
    set(patterns "")
    foreach(dir IN ITEMS src tests bench fuzz)
        list(APPEND patterns "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
    endforeach()
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" ${patterns})
endif()
if(NOT files)
    message(FATAL_ERROR "No C++ file found under ${SOURCE_DIR}")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${files}
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
if(NOT status EQUAL 0)
    # clang-format reports each place; name each file once.
    string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted"
        places "${errors}")
    set(misformatted "")
    foreach(place IN LISTS places)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${place}")
        list(APPEND misformatted "${file}")
    endforeach()
    list(REMOVE_DUPLICATES misformatted)
    if(misformatted)
        list(JOIN misformatted "\n  " names)
        message(FATAL_ERROR "Not formatted as .clang-format says (clang-format -i FILE):\n"
            "  ${names}")
    endif()
    message(FATAL_ERROR "${CLANG_FORMAT} failed:\n${errors}")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted as .clang-format says")
