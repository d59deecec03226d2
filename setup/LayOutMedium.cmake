# Lays out the installation medium in MEDIUM, whole or not at all: it is
# made beside it and put in its place when complete.
set(part ${MEDIUM}.part)
file(REMOVE_RECURSE ${part})
file(MAKE_DIRECTORY ${part})
file(COPY ${SETUP} ${QVX} ${DATA}/qvx.ico ${DATA}/host.a ${MANUAL} ${DATA}/Default.cfg DESTINATION ${part})
# A new installation starts on its Default configuration: host.a names it,
# with the description its info.cfg gives (code page 850, as host.a keeps it).
file(READ ${DATA}/Default.cfg/info.cfg info)
string(REGEX REPLACE "^[^\r\n]*\r?\n([^\r\n]*).*$" "\\1" description "${info}")
file(APPEND ${part}/host.a "\n[Configuration]\nCurrent=Default\nCurrentDescription=${description}\n")
foreach(folder IN ITEMS "${part}|prefs.f" "${part}/Default.cfg|")
  string(REPLACE "|" ";" arguments "${folder}")
  execute_process(COMMAND ${NEWDATAFILES} ${arguments} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "qvx-newdatafiles ${arguments} failed: ${result}")
  endif()
endforeach()
file(REMOVE_RECURSE ${MEDIUM})
file(RENAME ${part} ${MEDIUM})
