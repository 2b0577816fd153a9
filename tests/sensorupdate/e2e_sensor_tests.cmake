# End-to-end runs of sensorupdate against the simulator: the real window, its boxes answered.
# Every run holds two 3 s waits (the update's and the set-up's), so the cases are split over
# executables that CTest runs side by side.
add_library(sensorupdate_e2e STATIC sensor_fixture.cpp sensor_fixture.h)
target_link_libraries(sensorupdate_e2e PUBLIC sensorupdatewin zave2echeck Qt6::Test)

foreach(case success status mode pages verify retries setup)
  zav_add_qtest(e2e_sensor_${case} SOURCES e2e_sensor_${case}.cpp LIBS sensorupdate_e2e TIMEOUT 300)
endforeach()
zav_add_qtest(e2e_sensor_silent SOURCES e2e_sensor_silent.cpp LIBS sensorupdate_e2e LABELS slow waits
              TIMEOUT 600)
zav_add_qtest(e2e_sensor_sendfail SOURCES e2e_sensor_sendfail.cpp LIBS sensorupdate_e2e TIMEOUT 300)

# Small images, each with its own stored table: name, stored records, pages sent, whether the
# last page's second half is full, verify requests.
foreach(shape "pageend 31 2 1 4" "infirsthalf 19 2 0 3" "firsthalfend 23 2 0 3")
  separate_arguments(shape)
  list(GET shape 0 name)
  list(GET shape 1 records)
  list(GET shape 2 pages)
  list(GET shape 3 full)
  list(GET shape 4 verifies)
  zav_add_qtest(e2e_sensor_image_${name} SOURCES e2e_sensor_smallimage.cpp smallimage.cpp
                LIBS sensorupdate_e2e TIMEOUT 300)
  target_compile_definitions(e2e_sensor_image_${name} PRIVATE ZAV_SMALL_IMAGE_RECORDS=${records}
                             ZAV_SMALL_PAGES=${pages} ZAV_SMALL_LAST_SECOND_FULL=${full}
                             ZAV_SMALL_VERIFIES=${verifies})
endforeach()

# The window against the simulator.
zav_add_qtest(tst_sensorwindow SOURCES tst_sensorwindow.cpp LIBS sensorupdatewin zavsimclient zavformcheck
              TIMEOUT 300)

# Faults in the middle of a run: the controller pulled out (every read fails at once), and a
# controller that stops answering (every attempt waits out its second: 100 s at a page, 500 s
# at a verify, in one test function, beyond Qt Test's own 300 s limit of a function).
zav_add_qtest(e2e_sensor_faults SOURCES e2e_sensor_faults.cpp LIBS sensorupdate_e2e TIMEOUT 600)
zav_add_qtest(e2e_sensor_faults_silent SOURCES e2e_sensor_faults.cpp LIBS sensorupdate_e2e
              LABELS slow waits TIMEOUT 1500)
target_compile_definitions(e2e_sensor_faults_silent PRIVATE ZAV_SENSOR_FAULTS_SILENT)
set_property(TEST e2e_sensor_faults_silent APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1400000")

# Fifty sensor updates in a row in one window.
zav_add_qtest(e2e_sensor_soak SOURCES e2e_sensor_soak.cpp LIBS sensorupdate_e2e zavprocessstate LABELS slow waits
              TIMEOUT 1800)
set_property(TEST e2e_sensor_soak APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1750000")

# Cases that planted faults showed missing.
foreach(case planted_waits)
  zav_add_qtest(e2e_sensor_${case} SOURCES e2e_sensor_${case}.cpp LIBS sensorupdate_e2e TIMEOUT 300)
endforeach()
