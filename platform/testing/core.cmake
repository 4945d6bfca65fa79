# The driver's core: the application, windows, keys, drops, alerts, file panels, grabs.
list(APPEND KIT_TESTING_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TestDriver.cpp)
# A home directory of the test's own.
list(APPEND KIT_TESTING_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrivateHome.cpp)
