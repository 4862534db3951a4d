# What Kelvora.exe needs beside it on Windows, where DLLs are found next to the
# program: Qt's DLLs and plugins and the mingw runtime. They are copied into
# the build folder, where the programs and tests are built, so that Wine runs
# them there as a Windows machine would; install() lays out the same for the
# zip. Qt's zh_CN translations and qt.conf go to both, so that the build folder
# finds only what the zip has.

get_target_property(kelvora_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(kelvora_qt_bin ${kelvora_qt_core_dll} DIRECTORY)
get_filename_component(kelvora_qt_prefix ${kelvora_qt_bin} DIRECTORY)

set(kelvora_qt_program_dlls Qt6Core Qt6Gui Qt6Network Qt6Widgets)
set(kelvora_qt_test_dlls Qt6Test)
set(kelvora_qt_plugins platforms/qwindows styles/qwindowsvistastyle)

set(kelvora_mingw_runtime)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "mingw runtime ${dll} not found (${CMAKE_CXX_COMPILER} says '${path}')")
    endif()
    get_filename_component(path ${path} REALPATH)
    list(APPEND kelvora_mingw_runtime ${path})
endforeach()

foreach(dll IN LISTS kelvora_qt_program_dlls kelvora_qt_test_dlls)
    file(COPY ${kelvora_qt_bin}/${dll}.dll DESTINATION ${CMAKE_BINARY_DIR})
endforeach()
foreach(plugin IN LISTS kelvora_qt_plugins)
    get_filename_component(folder ${plugin} DIRECTORY)
    file(COPY ${kelvora_qt_prefix}/plugins/${plugin}.dll DESTINATION ${CMAKE_BINARY_DIR}/${folder})
endforeach()
file(COPY ${kelvora_mingw_runtime} ${PROJECT_SOURCE_DIR}/data/windows/qt.conf
    DESTINATION ${CMAKE_BINARY_DIR})

# Lua, from scripts/build-lua-mingw (make windows passes its folder).
set(KELVORA_LUA_MINGW "" CACHE PATH "Lua for mingw: scripts/build-lua-mingw's folder")
if(NOT EXISTS ${KELVORA_LUA_MINGW}/bin/lua54.dll)
    message(FATAL_ERROR "KELVORA_LUA_MINGW (${KELVORA_LUA_MINGW}) holds no bin/lua54.dll: run scripts/build-lua-mingw")
endif()
file(COPY ${KELVORA_LUA_MINGW}/bin/lua54.dll DESTINATION ${CMAKE_BINARY_DIR})
install(FILES ${KELVORA_LUA_MINGW}/bin/lua54.dll DESTINATION .)

foreach(dll IN LISTS kelvora_qt_program_dlls)
    install(FILES ${kelvora_qt_bin}/${dll}.dll DESTINATION .)
endforeach()
foreach(plugin IN LISTS kelvora_qt_plugins)
    get_filename_component(folder ${plugin} DIRECTORY)
    install(FILES ${kelvora_qt_prefix}/plugins/${plugin}.dll DESTINATION ${folder})
endforeach()
install(FILES ${kelvora_mingw_runtime} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/data/windows/qt.conf DESTINATION .)

# Qt's own texts in Chinese (standard buttons, the text boxes' menus): Debian's
# .qm files are the same on every system.
set(KELVORA_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Qt's .qm files")
foreach(qm qtbase_zh_CN.qm)
    if(NOT EXISTS ${KELVORA_QT_TRANSLATIONS}/${qm})
        message(FATAL_ERROR "${KELVORA_QT_TRANSLATIONS}/${qm} missing (Debian: qt6-translations-l10n)")
    endif()
    file(COPY ${KELVORA_QT_TRANSLATIONS}/${qm} DESTINATION ${CMAKE_BINARY_DIR}/translations)
    install(FILES ${KELVORA_QT_TRANSLATIONS}/${qm} DESTINATION translations)
endforeach()

# The licences of what the zip and the installer ship, beside them: Kelvora's
# own, Qt's and the mingw runtime's (Debian's copyright files of the sources
# they were built from).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
foreach(pair "qt:/usr/share/doc/libqt6core6/copyright"
        "mingw-gcc-runtime:/usr/share/doc/gcc-mingw-w64-base/copyright"
        "mingw-winpthreads:/usr/share/doc/mingw-w64-x86-64-dev/copyright")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 file)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} missing: the zip ships ${name} without its licence")
    endif()
    install(FILES ${file} DESTINATION licenses/${name})
endforeach()
