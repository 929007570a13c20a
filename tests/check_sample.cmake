# Its output into files, not pipes: under wine, wine's own background processes hold a pipe
# open for seconds after the program ends.
execute_process(COMMAND ${GENERATOR} ${WORK}/VeskPics.generated.PDB RESULT_VARIABLE rc
                OUTPUT_FILE ${WORK}/make_sample.out ERROR_FILE ${WORK}/make_sample.err)
if(NOT rc EQUAL 0)
  file(READ ${WORK}/make_sample.out out)
  file(READ ${WORK}/make_sample.err err)
  string(REPLACE ";" " " command "${GENERATOR} ${WORK}/VeskPics.generated.PDB")
  message(FATAL_ERROR "make_sample failed\n  command: ${command}\n  exit status (or how it ended): ${rc}\n"
                      "  standard output:\n${out}\n  standard error:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SAMPLE} ${WORK}/VeskPics.generated.PDB RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "sample/VeskPics.PDB differs from what make_sample makes; regenerate it")
endif()
