# Runs the build's image check on a built-in image with one line changed and expects the
# check to fail with EXPECT in its message (or to pass when EXPECT is empty).
#
#   cmake -DIMAGE=good.hex -DSCRIPT=imagetable.cmake -DWORKDIR=dir -DOP=replace|delete|insert|crlf|none
#         [-DLINE=n] [-DTEXT=record] [-DEXPECT=text]
#         [-DLABEL=text -DRECORDS=n -DEND=address -DSHORT=list -DLASTDATA=address] -P imagecheck.cmake
#
# The image's shape (LABEL to LASTDATA, as for imagetable.cmake) is the controller image's
# unless given.

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED LABEL OR LABEL STREQUAL "")
  set(LABEL "controller image")
  set(RECORDS 1868)
  set(END 0x74BE)
  set(SHORT 0x7390:14)
  set(LASTDATA "")
endif()

file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
file(STRINGS "${IMAGE}" lines NO_HEX_CONVERSION)
list(LENGTH lines count)

if(OP STREQUAL "replace")
  math(EXPR i "${LINE} - 1")
  list(REMOVE_AT lines ${i})
  list(INSERT lines ${i} "${TEXT}")
elseif(OP STREQUAL "delete")
  math(EXPR i "${LINE} - 1")
  list(REMOVE_AT lines ${i})
elseif(OP STREQUAL "insert")
  math(EXPR i "${LINE} - 1")
  if(i EQUAL count)
    list(APPEND lines "${TEXT}")
  else()
    list(INSERT lines ${i} "${TEXT}")
  endif()
endif()
set(eol "\n")
if(OP STREQUAL "crlf")
  set(eol "\r\n")
endif()
list(JOIN lines "${eol}" text)
file(WRITE "${WORKDIR}/image.hex" "${text}${eol}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${WORKDIR}/image.hex -DOUTPUT=${WORKDIR}/table.cpp
          "-DLABEL=${LABEL}" -DRECORDS=${RECORDS} -DEND=${END} -DSHORT=${SHORT}
          -DLASTDATA=${LASTDATA} -P ${SCRIPT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)

if(EXPECT STREQUAL "")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the check refused a good image:\n${err}")
  endif()
  file(STRINGS "${WORKDIR}/table.cpp" entries NO_HEX_CONVERSION REGEX "^    \":")
  list(LENGTH entries n)
  if(NOT n EQUAL RECORDS)
    message(FATAL_ERROR "the table holds ${n} records, expected ${RECORDS}")
  endif()
  list(GET lines 0 first)
  list(GET entries 0 firstEntry)
  if(NOT firstEntry STREQUAL "    \"${first}\",")
    message(FATAL_ERROR "the table's first record differs from the image's: ${firstEntry}")
  endif()
else()
  if(rc EQUAL 0)
    message(FATAL_ERROR "the check passed an image that should fail with \"${EXPECT}\"")
  endif()
  # CMake wraps long messages; compare with the line breaks folded.
  string(REGEX REPLACE "[ \n]+" " " said "${err}")
  string(FIND "${said}" "${LABEL}: ${EXPECT}" at)
  if(at LESS 0)
    message(FATAL_ERROR "expected \"${LABEL}: ${EXPECT}\", the check said:\n${err}")
  endif()
endif()
