list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/lists/AreaList.cpp
  ${CMAKE_SOURCE_DIR}/lists/AreaWin.cpp
)
