# Lays out the installation medium in MEDIUM, whole or not at all: it is
# made beside it and put in its place when complete.
set(part ${MEDIUM}.part)
file(REMOVE_RECURSE ${part})
file(MAKE_DIRECTORY ${part})
file(COPY ${SETUP} ${QVX} ${DATA}/qvx.ico ${DATA}/host.a ${MANUAL} ${DATA}/Default.cfg DESTINATION ${part})
# host.a names no configuration: at its first start qvx shows the
# configuration manager, where "Nueva" copies the installed Default, the
# model, which is never opened itself.
foreach(folder IN ITEMS "${part}|prefs.f" "${part}/Default.cfg|")
  string(REPLACE "|" ";" arguments "${folder}")
  execute_process(COMMAND ${NEWDATAFILES} ${arguments} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "qvx-newdatafiles ${arguments} failed: ${result}")
  endif()
endforeach()
file(REMOVE_RECURSE ${MEDIUM})
file(RENAME ${part} ${MEDIUM})
