# zav_program_frame(LIBRARY EXECUTABLE FORM_DIR)
# Gives a program the shared frame: MainWindow's constructor and destructor go into its window
# library, main into its executable. Both find the program's own mainwindow.h and form in FORM_DIR.
set(ZAV_FRAME_DIR ${CMAKE_CURRENT_LIST_DIR})
function(zav_program_frame library executable form_dir)
  target_sources(${library} PRIVATE ${ZAV_FRAME_DIR}/mainwindowframe.cpp)
  target_include_directories(${library} PRIVATE ${form_dir})
  set_property(TARGET ${library} APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${form_dir})
  target_sources(${executable} PRIVATE ${ZAV_FRAME_DIR}/main.cpp)
  target_include_directories(${executable} PRIVATE ${form_dir})
endfunction()
