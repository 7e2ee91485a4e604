# SPDX-License-Identifier: GPL-3.0-or-later
# The screen-free folders stay screen-free: run as
#   cmake -DSOURCE_DIR=<src> -P layers_test.cmake
# it fails, naming each file and line, when a file under core/, ops/ or app/
# (but the executable's main(), app/quipmill.cpp) includes a Qt header, a form
# made by uic (ui_*.h) or anything from windows/, and when a folder's
# CMakeLists adds its files to the other library than its own.
if(NOT IS_DIRECTORY "${SOURCE_DIR}/core")
    message(FATAL_ERROR "SOURCE_DIR must name the program's src folder, not '${SOURCE_DIR}'")
endif()

set(faults)
foreach(folder core ops app)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        if(name STREQUAL "app/quipmill.cpp")
            continue()
        endif()
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]*(/[^>\"]*)?|ui_[^>\"]*|windows/[^>\"]*)[>\"]")
                list(APPEND faults "${name}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

# Which library each folder's files go to.
foreach(pair core:quipmill_ui ops:quipmill_ui app:quipmill_ui windows:quipmill_core)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 folder)
    list(GET pair 1 other)
    file(READ "${SOURCE_DIR}/${folder}/CMakeLists.txt" text)
    if(text MATCHES "target_sources\\([ \t\r\n]*${other}")
        list(APPEND faults "${folder}/CMakeLists.txt adds files to ${other}")
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n  " shown)
    message(FATAL_ERROR "The screen-free folders reach the windows:\n  ${shown}")
endif()
message(STATUS "core/, ops/ and app/ include no Qt and no window")
