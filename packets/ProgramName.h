#pragma once
// How the reader names itself: in the tear line of every message it writes and in its About
// box, the same words in both.

#include <string>

// "Mobek 1.2.0 (Linux)": the project's version and the name of the system the program runs on.
const std::string& ProgramName();
