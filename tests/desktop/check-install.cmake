# Installs the build tree into a fresh prefix and checks the tree: the program,
# its user guide where the program looks for it, the menu entry (valid, naming
# the installed program and icon) and the icon in both sizes.
#
# cmake -DBUILD_DIR= -DSOURCE_DIR= -DPREFIX= -DPROBE= -DBINDIR= -DDATADIR=
#       -DDOCDIR= -DVERSION= [-DGUIDE_URL=] -P check-install.cmake

foreach(var BUILD_DIR SOURCE_DIR PREFIX PROBE BINDIR DATADIR DOCDIR VERSION)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "check-install: ${var} not given")
    endif()
endforeach()

set(failures 0)
macro(fail text)
    message(SEND_ERROR "check-install: ${text}")
    math(EXPR failures "${failures} + 1")
endmacro()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check-install: cmake --install failed (${rc}):\n${out}${err}")
endif()

set(program "${PREFIX}/${BINDIR}/kelvora")
set(guide "${PREFIX}/${DOCDIR}/user-guide.html")
set(desktop "${PREFIX}/${DATADIR}/applications/kelvora.desktop")
set(icon_dir "${PREFIX}/${DATADIR}/icons/hicolor")

foreach(f "${program}" "${guide}" "${desktop}")
    if(NOT EXISTS "${f}")
        fail("not installed: ${f}")
    endif()
endforeach()
if(EXISTS "${program}" AND NOT IS_DIRECTORY "${program}")
    file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${program}" UNRESOLVED_DEPENDENCIES_VAR missing_libs)
    if(missing_libs)
        fail("the installed program needs libraries that cannot be found: ${missing_libs}")
    endif()
endif()

# Icons: a PNG whose header (IHDR, bytes 16 to 23) gives the size in its path.
foreach(size 16 32)
    set(icon "${icon_dir}/${size}x${size}/apps/kelvora.png")
    if(NOT EXISTS "${icon}")
        fail("not installed: ${icon}")
        continue()
    endif()
    file(READ "${icon}" signature LIMIT 8 HEX)
    file(READ "${icon}" ihdr OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${ihdr}" 0 8 width_hex)
    string(SUBSTRING "${ihdr}" 8 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        fail("${icon} is not a PNG")
    elseif(NOT width EQUAL size OR NOT height EQUAL size)
        fail("${icon} is ${width}x${height}, not ${size}x${size}")
    endif()
endforeach()

# The menu entry: valid by the freedesktop rules, and naming what was installed.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
    fail("desktop-file-validate is missing (package desktop-file-utils; run scripts/install-deps)")
elseif(EXISTS "${desktop}")
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
        fail("desktop-file-validate on ${desktop} (${rc}):\n${out}${err}")
    endif()
endif()
if(EXISTS "${desktop}")
    file(STRINGS "${desktop}" exec_line REGEX "^Exec=")
    file(STRINGS "${desktop}" icon_line REGEX "^Icon=")
    string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec_name "${exec_line}")
    string(REGEX REPLACE "^Icon=" "" icon_name "${icon_line}")
    if(NOT EXISTS "${PREFIX}/${BINDIR}/${exec_name}")
        fail("the menu entry runs '${exec_name}', which is not in ${PREFIX}/${BINDIR}")
    endif()
    foreach(size 16 32)
        if(NOT EXISTS "${icon_dir}/${size}x${size}/apps/${icon_name}.png")
            fail("the menu entry names icon '${icon_name}', missing at ${size}x${size}")
        endif()
    endforeach()
endif()

# The guide: one self-contained UTF-8 page that explains every message.
if(EXISTS "${guide}")
    file(READ "${guide}" page)
    if(NOT page MATCHES "<meta charset=\"utf-8\">")
        fail("the user guide does not declare UTF-8")
    endif()
    if(page MATCHES "<link|<script|<img|<iframe| src=|url\\(|href=\"[a-z]+:")
        fail("the user guide refers to something outside itself")
    endif()
    string(FIND "${page}" "Kelvora ${VERSION}" at)
    if(at EQUAL -1 OR page MATCHES "@[A-Z_]+@")
        fail("the user guide does not name version ${VERSION}")
    endif()
    foreach(message "串口不存在！" "串口已打开！" "其它错误" "串口参数无效！" "串口已断开！"
            "串口未打开！" "发送缓冲区已满！" "自动发送周期须在0到32767毫秒之间！")
        string(FIND "${page}" "${message}" at)
        if(at EQUAL -1)
            fail("the user guide does not explain \"${message}\"")
        endif()
    endforeach()
endif()

# Where the link label leads: run from the installed bin directory, the
# program's lookup must find the installed guide; run where it was built, the
# copy in the build tree.
function(guide_seen_from exe result)
    execute_process(COMMAND "${exe}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(SEND_ERROR "check-install: ${exe} failed (${rc}): ${err}")
    endif()
    set(${result} "${out}" PARENT_SCOPE)
endfunction()

get_filename_component(probe_name "${PROBE}" NAME)
file(COPY "${PROBE}" DESTINATION "${PREFIX}/${BINDIR}")
guide_seen_from("${PREFIX}/${BINDIR}/${probe_name}" installed_seen)
guide_seen_from("${PROBE}" build_seen)
if("${GUIDE_URL}" STREQUAL "")
    if(NOT installed_seen STREQUAL guide)
        fail("from ${PREFIX}/${BINDIR} the link label leads to '${installed_seen}', not '${guide}'")
    endif()
    if(NOT build_seen STREQUAL "${BUILD_DIR}/docs/user-guide.html")
        fail("from the build tree the link label leads to '${build_seen}', not the build tree's guide")
    endif()
elseif(NOT installed_seen STREQUAL GUIDE_URL OR NOT build_seen STREQUAL GUIDE_URL)
    fail("with KELVORA_GUIDE_URL set the link label leads to '${installed_seen}' / '${build_seen}'")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "check-install: ${failures} problem(s) in ${PREFIX}")
endif()
message(STATUS "check-install: ${PREFIX} holds the program, its guide, menu entry and icons")
