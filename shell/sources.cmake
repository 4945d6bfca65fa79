# What the reader's windows and its application share: the messages between them, the shared
# File and Window menus and the reader's alert. Includes no window folder and nothing of app/.
list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/shell/ApplicationLink.cpp
  ${CMAKE_SOURCE_DIR}/shell/ReaderAlert.cpp
  ${CMAKE_SOURCE_DIR}/shell/ReaderProtocol.cpp
  ${CMAKE_SOURCE_DIR}/shell/SharedMenus.cpp
)
