list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/msgwin/Compose.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/CompletingField.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/MsgHeaderView.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/MsgWin.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/MyTextView.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/QuotedText.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/Reformat.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/ReplyFields.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/StoredVersion.cpp
  ${CMAKE_SOURCE_DIR}/msgwin/ToCompletion.cpp
)
