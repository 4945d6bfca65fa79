#pragma once
// SetupAppl: the setup tool's application. It holds the settings for the whole run, opens the
// settings window and does the saving: the settings file, the export index on the mail
// directory's volume and the registration of the message file type with its desktop side.

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Worker.h"
#include "storage/Directory.h"

#include <string>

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
  // settings window's thread. An index that is missing or out of date is built on a worker that
  // reports to `window` (ExportIndexJob.h): Save then returns B_WOULD_BLOCK, and the window
  // calls IndexBuilt with the job's end, which finishes the save.
  status_t Save(const BMessenger& window, const Worker::StopFlag& stop = nullptr);
  // The end of the index job that Save started: tells of a failure, registers the message
  // type and ends with the ready alert.
  void IndexBuilt(status_t status);

  BMessage* Settings() { return &settings; }
  bool IsUnsaved() const { return unsaved; }
  void SetUnsaved(bool value) { unsaved = value; }
  // The folder that holds the program and the settings file; null when it could not be opened.
  const char* ProgramDirectory() const { return appDir.Path(); }

 private:
  // The mail directory the index goes on, having told the user why there is none.
  bool ExportIndexPlace(std::string* mailDir);
  void FinishSave();
  void RegisterMessageType();
  // Writes binkd.conf when the settings name a node, asking before it replaces one that it did
  // not write; every problem is told in an alert and stops nothing else of the save.
  void WriteBinkdConfig();

  bool unsaved = false;
  BMessage settings;
  BDirectory appDir;
};

// Shows a modal information alert titled "Mobek Setup" with one "OK" and waits for it.
void ShowSetupAlert(const char* text);

// The alert of an export index that could not be made.
extern const char* const NO_INDEX_TEXT;
