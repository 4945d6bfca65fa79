list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/lists/MsgListWin.cpp
  ${CMAKE_SOURCE_DIR}/lists/MsgList.cpp
  ${CMAKE_SOURCE_DIR}/lists/MsgItem.cpp
  ${CMAKE_SOURCE_DIR}/lists/CmpItems.cpp
  ${CMAKE_SOURCE_DIR}/lists/MsgThreads.cpp
  ${CMAKE_SOURCE_DIR}/lists/MsgListRows.cpp
  ${CMAKE_SOURCE_DIR}/lists/MsgListReader.cpp
  ${CMAKE_SOURCE_DIR}/lists/MsgListForward.cpp
  ${CMAKE_SOURCE_DIR}/lists/ListFoot.cpp
)
