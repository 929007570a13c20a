# Makes the page one self-contained file: the HTML with its style sheet, the page's script and
# the worker's script (the core compiled with its WebAssembly inlined, the worker's
# joined modules) put inside it, and the Names list's code pages, from the core's table of them.
# cmake -DTEMPLATE=... -DSTYLE=... -DPAGE=... -DWORKER_PARTS="a.js|b.js|..." -DVERSION=...
#       -DCODE_PAGES=text/code_pages.tsv -DCODE_PAGE_READER=cmake/code_pages.cmake -DOUTPUT=... -P assemble.cmake
string(REPLACE "|" ";" WORKER_PARTS "${WORKER_PARTS}")
file(READ "${TEMPLATE}" html)
file(READ "${STYLE}" style)
file(READ "${PAGE}" page)
set(worker "")
foreach(part IN LISTS WORKER_PARTS)
  file(READ "${part}" text)
  string(APPEND worker "${text}\n")
endforeach()
# Inside a <script> element the text must not end the element early or open an HTML comment.
foreach(script IN ITEMS page worker)
  string(TOLOWER "${${script}}" lower)
  foreach(bad IN ITEMS "</script" "<!--")
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the ${script} script holds \"${bad}\" and cannot be inlined")
    endif()
  endforeach()
endforeach()
include(${CODE_PAGE_READER})
framix_code_page_options(${CODE_PAGES} code_page_options)
string(REPLACE "@FRAMIX_CODE_PAGES@" "${code_page_options}" html "${html}")
string(REPLACE "@FRAMIX_VERSION@" "${VERSION}" html "${html}")
string(REPLACE "@FRAMIX_STYLE@" "${style}" html "${html}")
string(REPLACE "@FRAMIX_PAGE@" "${page}" html "${html}")
string(REPLACE "@FRAMIX_WORKER@" "${worker}" html "${html}")
file(WRITE "${OUTPUT}.part" "${html}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
