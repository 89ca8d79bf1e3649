# The toolchain of the page: Debian's Emscripten. Its linker runs Debian's acorn under Node.js,
# and a Node.js that is not Debian's own finds that only when told where.
set(NETCFG_NODE_PATH /usr/share/nodejs)
set(ENV{NODE_PATH} ${NETCFG_NODE_PATH})
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
