# Runs at install time: writes a desktop entry from its template, with Exec naming the program
# where it was installed. Expects MOBEK_ENTRY_TEMPLATE, MOBEK_ENTRY_FILE and MOBEK_ENTRY_PROGRAM
# (the program's name inside the install prefix). The quoting is the one the setup tool uses
# when it writes the same entry.
set(program "${CMAKE_INSTALL_PREFIX}/${MOBEK_ENTRY_PROGRAM}")
if(program MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  set(quoted "\"${quoted}\"")
else()
  set(quoted "${program}")
endif()
string(REPLACE "\\" "\\\\" exec "${quoted}")
string(REPLACE "%" "%%" exec "${exec}")
file(READ "${MOBEK_ENTRY_TEMPLATE}" entry)
string(REPLACE "@PROGRAM@" "${exec}" entry "${entry}")
set(target "$ENV{DESTDIR}${MOBEK_ENTRY_FILE}")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
