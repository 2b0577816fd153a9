# zav_image_table(TARGET IMAGE file LABEL text RECORDS n END address [SHORT address:length...])
# Checks a built-in image's shape at build time and adds its lines to TARGET as the table of
# storedimage.h. An image that breaks the shape fails the build and says why.
function(zav_image_table target)
  cmake_parse_arguments(I "" "IMAGE;LABEL;RECORDS;END" "SHORT" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_storedimage.cpp)
  set(script ${CMAKE_SOURCE_DIR}/tools/hexgen/imagetable.cmake)
  string(REPLACE ";" "," shorts "${I_SHORT}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${I_IMAGE} -DOUTPUT=${out} -DLABEL=${I_LABEL}
            -DRECORDS=${I_RECORDS} -DEND=${I_END} -DSHORT=${shorts} -P ${script}
    DEPENDS ${I_IMAGE} ${script}
    COMMENT "Checking ${I_LABEL} ${I_IMAGE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
