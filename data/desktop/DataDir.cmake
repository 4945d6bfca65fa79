# The user's data directory, below which desktop entries and theme icons are installed.
if(DEFINED ENV{XDG_DATA_HOME} AND IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
  set(MOBEK_DEFAULT_DATA_DIR "$ENV{XDG_DATA_HOME}")
else()
  set(MOBEK_DEFAULT_DATA_DIR "$ENV{HOME}/.local/share")
endif()
set(MOBEK_DATA_DIR "${MOBEK_DEFAULT_DATA_DIR}" CACHE PATH
    "Data directory that receives the desktop entry and the icons")
