# cmake -DNM=... -DOBJDUMP=... -DPROGRAM=skv.exe -DOUT=FILE -P frame_counter_offset.cmake:
# writes to FILE where the game's frame counter lies in the program's zero-initialised game
# section, in bytes. The hotkey test reads it there under Wine, which cannot run nm for it.
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJDUMP} -h ${PROGRAM} OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES "(^|\n)([0-9a-f]+) [A-Za-z] FrameCounter\n")
  message(FATAL_ERROR "${PROGRAM} has no FrameCounter symbol")
endif()
set(symbol ${CMAKE_MATCH_2})
if(NOT sections MATCHES " \\.skvbss +[0-9a-f]+ +([0-9a-f]+) ")
  message(FATAL_ERROR "${PROGRAM} has no .skvbss section")
endif()
math(EXPR offset "0x${symbol} - 0x${CMAKE_MATCH_1}")
file(WRITE ${OUT} "${offset}\n")
