list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/maint/AreaCleaner.cpp
  ${CMAKE_SOURCE_DIR}/maint/ExchangeWin.cpp
  ${CMAKE_SOURCE_DIR}/maint/MaintLooper.cpp
  ${CMAKE_SOURCE_DIR}/maint/MaintPass.cpp
  ${CMAKE_SOURCE_DIR}/maint/MaintWin.cpp
)
