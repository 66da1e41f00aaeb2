# Fails when a source under src/ includes a header of a layer it may not use. The build
# already refuses such an include where the library does not link the layer; this names
# the rule in one place and also catches it in a header no file of its layer includes yet.
# cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_platform platform)
set(allowed_conversion platform conversion)
set(allowed_output platform conversion output)
set(allowed_ui platform conversion output ui)
set(allowed_app platform conversion output ui app)
set(allowed_cli platform conversion output cli)
# The metafile helper: a program of its own that draws with the window's fonts.
set(allowed_metafile platform app metafile)
set(layers platform conversion output ui app cli metafile)

set(faults "")
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^#include \"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "^#include \"([a-z]+)/" _ "${line}")
            set(used "${CMAKE_MATCH_1}")
            if(used IN_LIST layers AND NOT used IN_LIST allowed_${layer})
                file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
                string(APPEND faults "  ${name}: ${line} (${layer} may use: ${allowed_${layer}})\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes against the layer order:\n${faults}")
endif()
