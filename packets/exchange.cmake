# Importer and exporter: walking the inbound directory, bundles, packets into the store, and the
# store's flagged messages into outbound packets and flow files.
list(APPEND MOBEK_PACKET_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/AuthorAddress.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BackgroundSync.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BundleUnpacker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ExchangeProgress.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ExportMessage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Exporter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ExportQuery.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ExportSteps.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Importer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ImporterLock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/OutboundLayout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/OutboundLock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/OutboundSession.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PacketImport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SaveTally.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SaverPool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Workers.cpp
)
