# Controls, lists, menus and fonts of the interface kit, each a Qt widget behind a kit view.
list(APPEND KIT_INTERFACE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/Font.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Invoker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Control.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Button.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/StringView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TextControl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TextView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScrollBar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScrollView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ListItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/StringItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ListView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SeparatorItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Menu.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuBar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PopUpMenu.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuField.cpp
)
