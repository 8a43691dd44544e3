# The English catalogue against the sources: every text marked for translation (Tr, TrMark,
# TrPath) has an English entry in po/en.po that is neither empty nor fuzzy, and po/en.po has
# no entry the sources no longer mark.
# cmake -DSOURCE=<project dir> -DWORKDIR=<scratch dir> -P check_catalogue.cmake
find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGCMP msgcmp REQUIRED)
file(MAKE_DIRECTORY ${WORKDIR})
file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h)
list(SORT sources)
list(JOIN sources "\n" listed)
file(WRITE ${WORKDIR}/sources.txt "${listed}\n")
execute_process(
  COMMAND ${XGETTEXT} -C --from-code=UTF-8 --keyword=Tr --keyword=TrMark --keyword=TrPath --no-wrap
          -D ${SOURCE} -f ${WORKDIR}/sources.txt -o ${WORKDIR}/vantel.pot
  RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed: ${said}")
endif()
execute_process(COMMAND ${MSGCMP} ${SOURCE}/po/en.po ${WORKDIR}/vantel.pot RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "po/en.po lacks a translation of a text the sources mark:\n${said}")
endif()
execute_process(COMMAND ${MSGCMP} --use-untranslated ${WORKDIR}/vantel.pot ${SOURCE}/po/en.po
                RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "po/en.po has entries the sources no longer mark:\n${said}")
endif()
