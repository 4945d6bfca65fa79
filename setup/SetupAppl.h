#pragma once
// SetupAppl: the setup tool's application. It holds the settings for the whole run, opens the
// settings window and does the saving: the settings file, the export index on the mail
// directory's volume and the registration of the message file type with its desktop side.

#include "app/Application.h"
#include "app/Message.h"
#include "storage/Directory.h"

extern const char* const SETUP_SIGNATURE;   // "application/x-Varnok-SetupMobek"
extern const char* const READER_SIGNATURE;  // "application/x-Varnok-Mobek"
extern const char* const SETUP_VERSION;     // "1.1.0"
extern const char* const SETUP_TITLE;       // "Mobek Setup": the title of every alert and window

class SetupAppl : public BApplication {
 public:
  // Loads the settings file of the program's folder, or the defaults when there is none.
  SetupAppl();

  void ReadyToRun() override;
  void AboutRequested() override;

  // Writes the settings file, then creates the export index and registers the message type,
  // telling the user of each problem, and ends with the ready alert. B_FILE_ERROR when the
  // settings file could not be written (nothing else is tried then); B_OK otherwise. Runs on the
  // settings window's thread.
  status_t Save();

  BMessage* Settings() { return &settings; }
  bool IsUnsaved() const { return unsaved; }
  void SetUnsaved(bool value) { unsaved = value; }
  // The folder that holds the program and the settings file; null when it could not be opened.
  const char* ProgramDirectory() const { return appDir.Path(); }

 private:
  void CreateExportIndex();
  void RegisterMessageType();

  bool unsaved = false;
  BMessage settings;
  BDirectory appDir;
};

// Shows a modal information alert titled "Mobek Setup" with one "OK" and waits for it.
void ShowSetupAlert(const char* text);
