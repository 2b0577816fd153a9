# End-to-end runs of ctlupdate against the simulator: the real window, its boxes answered.
# Split over executables so that CTest runs the real waits side by side.
add_library(ctlupdate_e2e STATIC e2e_fixture.cpp e2e_fixture.h)
target_link_libraries(ctlupdate_e2e PUBLIC ctlupdatewin zave2echeck Qt6::Test)

foreach(case discovery switch flash setup success roads)
  zav_add_qtest(e2e_${case} SOURCES e2e_${case}.cpp LIBS ctlupdate_e2e TIMEOUT 300)
endforeach()
foreach(case erasetimeout flashtimeout)
  zav_add_qtest(e2e_${case} SOURCES e2e_${case}.cpp LIBS ctlupdate_e2e LABELS slow TIMEOUT 300)
endforeach()

# The cases that kelvoupdate shares, with this product's texts (tests/kelvoupdate builds them
# for the second product).
zav_add_qtest(e2e_products SOURCES e2e_products.cpp e2e_products.h LIBS ctlupdate_e2e TIMEOUT 300)
zav_add_qtest(e2e_products_slow SOURCES e2e_products_slow.cpp e2e_products.h LIBS ctlupdate_e2e
              LABELS slow TIMEOUT 300)
target_compile_definitions(e2e_products PRIVATE E2E_IMAGE="${ZAV_CONTROLLER_IMAGE}")

# The fixed waits on the simulator's clock; a new attempt after Done.
foreach(case waits retry)
  zav_add_qtest(e2e_${case} SOURCES e2e_${case}.cpp LIBS ctlupdate_e2e TIMEOUT 300)
endforeach()

# Faults in the middle of a run, for this product (tests/kelvoupdate builds them for the second).
zav_add_qtest(e2e_faults SOURCES e2e_faults.cpp e2e_products.h LIBS ctlupdate_e2e TIMEOUT 600)

# "tmp" on a full and on a read-only file system (a tmpfs of the test's own).
zav_add_qtest(e2e_tmpdisk SOURCES e2e_tmpdisk.cpp LIBS ctlupdate_e2e TIMEOUT 300)

# Fifty updates in a row in one window (about 7.5 s each with the real waits).
zav_add_qtest(e2e_soak SOURCES e2e_soak.cpp LIBS ctlupdate_e2e zavprocessstate LABELS slow waits TIMEOUT 1200)
# Qt Test's own limit of a test function (300 s) is shorter than the fifty runs.
set_property(TEST e2e_soak APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1150000")
