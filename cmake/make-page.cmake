# Run by the web build (cmake -P): puts the page's style, its script and the program's script
# into the page, which is then the one file a user needs.
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE}/web/page.html page)
file(READ ${SOURCE}/web/page.css style)
file(READ ${SOURCE}/web/page.js script)
file(READ ${PROGRAM} program)
# The WebAssembly, in base64, is a block of data in the page, which the page's script compiles:
# Emscripten's own loader would fetch it, and the page allows no fetch.
string(REGEX REPLACE "\\.js$" ".wasm" code_path "${PROGRAM}")
execute_process(COMMAND base64 -w0 ${code_path} OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR code STREQUAL "")
  message(FATAL_ERROR "base64 could not read ${code_path}")
endif()
foreach(part script program)
  if("${${part}}" MATCHES "</script")
    message(FATAL_ERROR "The ${part} holds </script, which would end it inside the page")
  endif()
endforeach()
# The program last, so that nothing in it is taken for a placeholder.
foreach(placeholder NAME VERSION DESCRIPTION)
  string(REPLACE "@${placeholder}@" "${${placeholder}}" page "${page}")
endforeach()
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@CODE@" "${code}" page "${page}")
string(REPLACE "@PROGRAM@" "${program}" page "${page}")
file(WRITE ${PAGE} "${page}")
