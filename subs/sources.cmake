# The subscriptions window: a node's echoes and its AreaFix robot's answers.
list(APPEND MOBEK_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/subs/EchoItem.cpp
  ${CMAKE_SOURCE_DIR}/subs/EchoList.cpp
  ${CMAKE_SOURCE_DIR}/subs/StateSaver.cpp
  ${CMAKE_SOURCE_DIR}/subs/SubscriptionsWin.cpp
)
