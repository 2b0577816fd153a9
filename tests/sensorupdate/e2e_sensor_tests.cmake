# End-to-end runs of sensorupdate against the simulator: the real window, its boxes answered.
# Every run holds two 3 s waits (the update's and the set-up's), so the cases are split over
# executables that CTest runs side by side.
add_library(sensorupdate_e2e STATIC sensor_fixture.cpp sensor_fixture.h)
target_link_libraries(sensorupdate_e2e PUBLIC sensorupdatewin zavboxdriver zavsimclient Qt6::Test)

foreach(case success status mode pages verify retries)
  zav_add_qtest(e2e_sensor_${case} SOURCES e2e_sensor_${case}.cpp LIBS sensorupdate_e2e TIMEOUT 300)
endforeach()
