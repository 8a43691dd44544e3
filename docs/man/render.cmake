# Turns one scdoc page into roff for man(1) and mandoc: dated by the release, not by the day
# it is built, and without the paragraph macros scdoc writes where no paragraph follows
# (after a heading, before another heading, at the end of an indented block), each of which
# mandoc -Tlint warns of.
#
#   cmake -DSCDOC=<scdoc> -DSOURCE=<page.scd> -DOUT=<page> -DDATE=<YYYY-MM-DD> -P render.cmake

foreach(var SCDOC SOURCE OUT DATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render.cmake: ${var} not set")
  endif()
endforeach()
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${SOURCE}" OUTPUT_VARIABLE roff ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scdoc ${SOURCE}: ${err}")
endif()

string(REGEX REPLACE "\n(\\.TH \"[^\"\n]*\" \"[^\"\n]*\" )\"[^\"\n]*\"" "\n\\1\"${DATE}\"" dated "${roff}")
if(dated STREQUAL roff)
  message(FATAL_ERROR "render.cmake: no dated .TH line in scdoc's output of ${SOURCE}")
endif()

# A paragraph break that ends an indented block belongs after it; one next to a heading or
# another break is none.
set(text "${dated}")
set(previous "")
while(NOT text STREQUAL previous)
  set(previous "${text}")
  string(REGEX REPLACE "\n\\.P\n\\.RE\n" "\n.RE\n.P\n" text "${text}")
  string(REGEX REPLACE "\n\\.P\n(\\.S[HS] |\\.P\n)" "\n\\1" text "${text}")
  string(REGEX REPLACE "(\n\\.S[HS] [^\n]*)\n\\.P\n" "\\1\n" text "${text}")
  string(REGEX REPLACE "\n\\.P\n*$" "\n" text "${text}")
endwhile()
file(WRITE "${OUT}" "${text}")
