# The wire format of packets, their message text and flow files, and the character sets.
list(APPEND MOBEK_PACKET_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/CharSet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CharSetEquivalents.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FlowFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MessageText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/OutboundPacket.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PackedMessage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PacketDate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PacketHeader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PacketReader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PacketTail.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ProgramName.cpp
)
