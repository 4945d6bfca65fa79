#pragma once
// SingleLaunch: one running instance per program and user. A program marked for single launch
// turns it on before BApplication::Run(). When the application starts running, it asks a local
// socket named after the signature and the user whether an instance is running; if so, it hands
// over its file arguments and the new start ends; the running instance comes to the front.
// Otherwise it serves that socket for later starts, and the files that any start was given (its
// own included) reach the application as B_REFS_RECEIVED with one entry_ref per file under
// "refs".
//
// The socket lives in the user's runtime directory (or is restricted to the user), so other
// users can neither hand files over nor take the name. Only absolute paths of existing files
// are accepted from the socket.

#include <string>
#include <vector>

class SingleLaunch {
 public:
  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  // Called by the main-loop back end when the application starts running. False when a running
  // instance took the file arguments over: then this start should end.
  static bool Start(const char* signature);
  // Stops serving the socket (the application is ending).
  static void Stop();

  // The socket's path for a signature: per user, in a directory only the user can enter (the
  // runtime directory, or /tmp/mobek-<uid>); empty when no such directory can be had.
  static std::string ServerName(const char* signature);
  // The files among the arguments (the program's name first, then options and files), as
  // absolute paths; relative ones are taken from `workingDirectory`.
  static std::vector<std::string> FileArguments(const std::vector<std::string>& arguments,
                                                const std::string& workingDirectory);

  // Tests: run several applications in one process or next to each other without meeting the
  // user's real instance. An empty name or list restores the real one.
  static void SetServerNameForTesting(const std::string& name);
  static void SetArgumentsForTesting(const std::vector<std::string>& arguments);
};
