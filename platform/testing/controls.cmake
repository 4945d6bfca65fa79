# Driver helpers for controls, lists and menus.
list(APPEND KIT_TESTING_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ControlDriver.cpp)
