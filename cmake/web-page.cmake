# The page: the program compiled to WebAssembly by Emscripten, through the browser's platform
# layer, and put with the page's own script and style into one HTML file that needs nothing
# beside it, not even a server.
list(APPEND CMAKE_CXX_LINKER_LAUNCHER NODE_PATH=${NETCFG_NODE_PATH})
add_executable(netcfg-program ${NETCFG_SOURCES} src/platform_web.cpp
                              src/address_grammar.cpp)
target_link_libraries(netcfg-program PRIVATE profile_reader)
target_compile_options(netcfg-program PRIVATE -Os)
target_compile_options(profile_reader PRIVATE -Os)
# The WebAssembly and the script that runs it, both for the page to hold; an instance of the
# program for each run (MODULARIZE), whose calls into the browser are awaited where it makes them
# (ASYNCIFY). Without a file system of Emscripten's own: the program's files are the user's.
# What the page calls is named, as later Emscriptens export only that; ccall brings the
# stringToUTF8 that the layer's own script uses.
target_link_options(netcfg-program PRIVATE -Os -sASYNCIFY -sMODULARIZE -sEXPORT_NAME=Netcfg
                    -sINVOKE_RUN=0 -sENVIRONMENT=web -sFILESYSTEM=0
                    -sEXPORTED_RUNTIME_METHODS=ccall
                    -sEXPORTED_FUNCTIONS=_main,_choose_files,_chosen_file_index,_preview_run,_network_block_offset,_network_block_size,_describe_network_block)
set_target_properties(netcfg-program PROPERTIES SUFFIX .js)

set(NETCFG_PAGE ${PROJECT_NAME}-${NETCFG_VERSION}-web.html)
set(page_parts web/page.html web/page.css web/page.js)
add_custom_command(
  OUTPUT ${NETCFG_PAGE}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${NETCFG_PAGE} -DPROGRAM=$<TARGET_FILE:netcfg-program>
          -DSOURCE=${PROJECT_SOURCE_DIR} -DNAME=${PROJECT_NAME} -DVERSION=${NETCFG_VERSION}
          "-DDESCRIPTION=${PROJECT_DESCRIPTION}" -P ${PROJECT_SOURCE_DIR}/cmake/make-page.cmake
  DEPENDS netcfg-program ${page_parts} cmake/make-page.cmake
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(page ALL DEPENDS ${NETCFG_PAGE})
