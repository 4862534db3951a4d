# gensio for Windows, built from Debian's source by scripts/build-gensio-mingw
# (make windows passes its folder): two DLLs, libgensio-4 (every gensio built
# in) and libgensioosh-4 (its Win32 event loop). gensio is under the LGPL, so
# it stays dynamic: the DLLs go beside Kelvora.exe, with gensio's licence, our
# patch to it and how to rebuild it in licenses/gensio.

set(KELVORA_GENSIO_PREFIX "" CACHE PATH "gensio built for Windows (scripts/build-gensio-mingw prints it)")
if(NOT EXISTS "${KELVORA_GENSIO_PREFIX}/.kelvora-built")
    message(FATAL_ERROR "KELVORA_GENSIO_PREFIX='${KELVORA_GENSIO_PREFIX}' holds no gensio build; "
        "scripts/build-gensio-mingw makes one (make windows runs it)")
endif()

set(kelvora_gensio_dlls)
foreach(lib gensio gensioosh)
    add_library(kelvora_${lib} SHARED IMPORTED GLOBAL)
    set_target_properties(kelvora_${lib} PROPERTIES
        IMPORTED_LOCATION ${KELVORA_GENSIO_PREFIX}/bin/lib${lib}-4.dll
        IMPORTED_IMPLIB ${KELVORA_GENSIO_PREFIX}/lib/lib${lib}.dll.a
        INTERFACE_INCLUDE_DIRECTORIES ${KELVORA_GENSIO_PREFIX}/include)
    list(APPEND kelvora_gensio_dlls ${KELVORA_GENSIO_PREFIX}/bin/lib${lib}-4.dll)
endforeach()
target_link_libraries(kelvora_gensio INTERFACE kelvora_gensioosh ws2_32)

file(COPY ${kelvora_gensio_dlls} DESTINATION ${CMAKE_BINARY_DIR})
install(FILES ${kelvora_gensio_dlls} DESTINATION .)
file(GLOB kelvora_gensio_licence_files ${KELVORA_GENSIO_PREFIX}/share/licenses/gensio/*)
install(FILES ${kelvora_gensio_licence_files} ${PROJECT_SOURCE_DIR}/data/windows/gensio-rebuild.txt
    DESTINATION licenses/gensio)
