# Fails when a source under src/ includes a header of a layer, or of a room of the platform
# layer, that it may not use. The build already refuses such an include where the library
# does not link it; this names the rule in one place and also catches it in a header no
# file of its own includes yet.
# cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
set(platform platform/errors platform/limits platform/files platform/pictures)
set(allowed_platform/errors platform/errors)
set(allowed_platform/limits platform/limits)
set(allowed_platform/files platform/errors platform/files)
set(allowed_platform/pictures ${platform})
set(allowed_conversion ${platform} conversion)
set(allowed_output ${platform} conversion output)
set(allowed_ui ${platform} conversion output ui)
set(allowed_app ${platform} conversion output ui app)
set(allowed_cli ${platform} conversion output cli)
# The metafile helper: a program of its own that draws with the window's fonts.
set(allowed_metafile ${platform} app metafile)
set(units ${platform} conversion output ui app cli metafile)

# The unit an include names: "platform/<room>" or the layer.
function(included_unit line out)
    string(REGEX MATCH "^#include \"([a-z]+)/(([a-z]+)/)?" _ "${line}")
    if(CMAKE_MATCH_1 STREQUAL "platform")
        set(${out} "platform/${CMAKE_MATCH_3}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
endfunction()

set(faults "")
foreach(unit IN LISTS units)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${unit}/*.h" "${SOURCE_DIR}/${unit}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^#include \"[a-z]+/")
        foreach(line IN LISTS includes)
            included_unit("${line}" used)
            if((used IN_LIST units OR used MATCHES "^platform/") AND
               NOT used IN_LIST allowed_${unit})
                file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
                string(APPEND faults "  ${name}: ${line} (${unit} may use: ${allowed_${unit}})\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes against the layer order:\n${faults}")
endif()
