# The mailer: the point's binkd configuration, one poll of the node by binkd, and what binkd's
# output says of its session.
list(APPEND MOBEK_PACKET_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/BinkdConfig.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BinkdPoll.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BinkdSession.cpp
)
