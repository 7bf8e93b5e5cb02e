# The web build: the program and the platform compiled to WebAssembly, shown
# on a canvas in our own page (web/index.html). What the browser lacks of the
# host is swapped at this one place: os/web/ stands in for the host libraries
# (ICU's few calls answered from tables written at build time from the host's
# ICU, no ACLs or extended attributes, resource modules built in), the
# locale services use the browser's Intl, and the display is the canvas.
#   emcmake cmake -S . -B build-web && cmake --build build-web -j2
set(CMAKE_EXECUTABLE_SUFFIX ".js")

# The tables, written by a host program linked with the host's ICU.
find_program(QUILLERY_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(QUILLERY_PKG_CONFIG pkg-config REQUIRED NO_CMAKE_FIND_ROOT_PATH)
execute_process(COMMAND ${QUILLERY_PKG_CONFIG} --cflags --libs icu-uc OUTPUT_VARIABLE icu_flags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(icu_flags UNIX_COMMAND "${icu_flags}")
set(webtables_tool ${CMAKE_BINARY_DIR}/webtables)
set(webtables_cpp ${CMAKE_BINARY_DIR}/webtables.cpp)
add_custom_command(OUTPUT ${webtables_tool}
  COMMAND ${QUILLERY_HOST_CXX} -std=c++20 -O1 -o ${webtables_tool} ${CMAKE_SOURCE_DIR}/tools/webtables.cpp ${icu_flags}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/webtables.cpp
  COMMENT "Building the table writer with the host's ICU")
add_custom_command(OUTPUT ${webtables_cpp}
  COMMAND ${webtables_tool} ${webtables_cpp} 2> ${CMAKE_BINARY_DIR}/webtables.log
  DEPENDS ${webtables_tool}
  COMMENT "Writing the character and code page tables")

quillery_resources(PROGRAM_RES ${CMAKE_SOURCE_DIR}/res/quillery.rc ProgramResources)
quillery_resources(QUILX_RES ${CMAKE_SOURCE_DIR}/res/quilx.rc ModuleResources)

file(GLOB web_kernel CONFIGURE_DEPENDS os/kernel/*.cpp)
list(REMOVE_ITEM web_kernel ${CMAKE_SOURCE_DIR}/os/kernel/locale.cpp)
file(GLOB web_gwes CONFIGURE_DEPENDS os/gwes/gdi/*.cpp os/gwes/wm/*.cpp)
file(GLOB_RECURSE web_ui CONFIGURE_DEPENDS os/gwes/controls/*.cpp os/gwes/menus/*.cpp os/gwes/dialogs/*.cpp)
file(GLOB web_shell CONFIGURE_DEPENDS os/shell/*.cpp)
file(GLOB_RECURSE web_program CONFIGURE_DEPENDS src/*.cpp)

add_executable(quillery
  ${web_kernel} ${web_gwes} ${web_ui} ${web_shell} ${web_program}
  os/display/canvas.cpp os/display/pixelframe.cpp os/web/displays.cpp os/web/hostcalls.cpp os/web/locale.cpp os/web/modules.cpp os/web/unicode.cpp
  os/start/rooms.cpp os/start/startup.cpp os/start/webmain.cpp
  ${webtables_cpp} ${PROGRAM_RES} ${QUILX_RES})
# os/web/include first: it stands in for host headers.
target_include_directories(quillery BEFORE PRIVATE os/web/include)
target_compile_options(quillery PRIVATE -include ${CMAKE_SOURCE_DIR}/os/web/include/webhost.h)
target_include_directories(quillery PRIVATE os/include os src res os/web)
target_compile_options(quillery PRIVATE -O2 -fexceptions)
# Static data starts above the first 64 KB, as on the device: a pointer is
# never taken for a resource number (IS_INTRESOURCE).
# The blocking loop and nested modal loops wait through Asyncify; the device
# folder is IndexedDB (IDBFS); the page is ours (web/index.html).
target_link_options(quillery PRIVATE -O2 -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sGLOBAL_BASE=65536 -sALLOW_MEMORY_GROWTH
  -lidbfs.js -sFORCE_FILESYSTEM -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=['FS']" -sENVIRONMENT=web --post-js ${CMAKE_SOURCE_DIR}/web/device.js)
set_target_properties(quillery PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/device.js)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html
  DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html)
add_custom_target(web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/index.html)
