# Windows, views, alerts, the file panel, drag and drop, single launch and the Qt main loop.
list(APPEND KIT_INTERFACE_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/Alert.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/AppIdentity.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/AlertDialog.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/DragDrop.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/FilePanel.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/FilePanelWindow.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/InputRouter.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/InterfaceDefs.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/QtMainLoop.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/RefFilterProxy.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/SingleLaunch.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/View.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/ViewWidget.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/Window.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/WindowWidget.cpp)
