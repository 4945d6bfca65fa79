list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/lists/AreaChooser.cpp
  ${CMAKE_SOURCE_DIR}/lists/AreaItem.cpp
  ${CMAKE_SOURCE_DIR}/lists/AreaList.cpp
  ${CMAKE_SOURCE_DIR}/lists/HitList.cpp
  ${CMAKE_SOURCE_DIR}/lists/SearchWin.cpp
  ${CMAKE_SOURCE_DIR}/lists/AreaWin.cpp
)
