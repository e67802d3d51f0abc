# The manual page of quorvel-host, made from its own help texts: help2man
# turns the overview into the page, and each command's --help becomes a
# subsection of COMMANDS.
#   cmake -DHOST=quorvel-host -DVERSION=1.0.0 -DOUT=quorvel-host.1.gz -P host-manpage.cmake
set(include ${OUT}.include)
file(WRITE ${include} "[COMMANDS]\n")
foreach(command templates mkjob info profile print demo)
  execute_process(COMMAND ${HOST} ${command} --help OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${HOST} ${command} --help failed")
  endif()
  # Backslashes and lines that start with a dot or quote are text, not roff.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  file(APPEND ${include} ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
string(REGEX REPLACE "\\.gz$" "" page ${OUT})
execute_process(
  COMMAND help2man --no-info --version-string=${VERSION} --include=${include} --output=${page}
          "--name=command-line print server of the Quorvel print-data path" ${HOST}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed for ${HOST}")
endif()
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed for ${page}")
endif()
file(REMOVE ${include})
