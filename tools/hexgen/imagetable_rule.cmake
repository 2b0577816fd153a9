# zav_image_table(TARGET IMAGE file LABEL text RECORDS n END address [SHORT address:length...]
#                 [LASTDATA address] [SYMBOL name])
# Checks a built-in image's shape at build time and adds its lines to TARGET as the table of
# its storedimage.h (SYMBOL and SYMBOLCount, storedImageRecords by default). LASTDATA: the
# last byte that is not 0xFF; all later bytes must be 0xFF. An image that breaks the shape
# fails the build and says why.
function(zav_image_table target)
  cmake_parse_arguments(I "" "IMAGE;LABEL;RECORDS;END;LASTDATA;SYMBOL" "SHORT" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_storedimage.cpp)
  set(script ${CMAKE_SOURCE_DIR}/tools/hexgen/imagetable.cmake)
  string(REPLACE ";" "," shorts "${I_SHORT}")
  if(NOT I_SYMBOL)
    set(I_SYMBOL storedImageRecords)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${I_IMAGE} -DOUTPUT=${out} -DLABEL=${I_LABEL}
            -DRECORDS=${I_RECORDS} -DEND=${I_END} -DSHORT=${shorts}
            -DLASTDATA=${I_LASTDATA} -DSYMBOL=${I_SYMBOL} -P ${script}
    DEPENDS ${I_IMAGE} ${script}
    COMMENT "Checking ${I_LABEL} ${I_IMAGE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
