list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/app/ExchangeRunner.cpp
  ${CMAKE_SOURCE_DIR}/app/MobekAppl.cpp
  ${CMAKE_SOURCE_DIR}/app/PollSchedule.cpp
  ${CMAKE_SOURCE_DIR}/app/QuitQuestions.cpp
  ${CMAKE_SOURCE_DIR}/app/ReaderSettings.cpp
  ${CMAKE_SOURCE_DIR}/app/WindowRoster.cpp
)
