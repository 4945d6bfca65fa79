// What a file manager makes of the mail directory once the setup tool has saved. GLib-based
// file managers type a file by its name and first bytes only (`gio info`, in a private data
// directory): every message the store writes, whether the user wrote it or it arrived under a
// MSGID of any kind, is a Fido message, which the reader opens; the user's other files keep
// their types.

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "SetupFixture.h"
#include "app/ChildProcess.h"
#include "import_packet_builder.h"
#include "packets/PacketImport.h"
#include "storage/File.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "tests/store/MailSandbox.h"

namespace fs = std::filesystem;

namespace {

// The content type `gio info` gives `path`, as a desktop with `data` as its data directory
// sees it; "" when gio cannot tell.
std::string ContentType(const std::string& data, const std::string& path) {
  ChildRun run;
  run.argv = {"gio", "info", "-a", "standard::content-type", path};
  run.environment = {"XDG_DATA_HOME=" + data, "XDG_CONFIG_HOME=" + data + "/config",
                     "XDG_DATA_DIRS=/usr/share", "HOME=" + data, "PATH=/usr/bin:/bin"};
  run.captureOutput = true;
  ChildResult result;
  if (RunChildProcess(run, &result) != B_OK) return "";
  const std::string& text = result.output;
  const std::string key = "standard::content-type: ";
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  return text.substr(at + key.size(), text.find('\n', at) - at - key.size());
}

bool HaveGio() {
  return std::system("command -v gio > /dev/null 2>&1") == 0;
}

// Every file the store has in `areas`, by the name it was given (the store's own passing
// names start with a dot and are left out).
std::vector<std::string> StoredFiles(const std::string& areas) {
  std::vector<std::string> files;
  for (const auto& area : fs::directory_iterator(areas)) {
    if (!area.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(area.path())) {
      if (file.path().filename().string()[0] != '.') files.push_back(file.path().string());
    }
  }
  return files;
}

}  // namespace

TEST_F(SetupTest, FileManagersTakeEveryStoredMessageForAFidoMessage) {
  if (!HaveGio()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  MailSandbox mail("mobek-filetype");
  ASSERT_TRUE(mail.Ready());
  WriteSettings(SavedSettings(mail.Areas()));
  StartSetup();
  driver_->AnswerAlert("OK");
  ASSERT_EQ(PressButton("Save & Exit"), B_OK);
  ASSERT_TRUE(WaitForQuit());
  ASSERT_EQ(AlertTexts(), std::vector<std::string>{READY});

  // A message the user writes: the store makes its name.
  FidoMessage written;
  std::strcpy(written.area, "FIDO.TEST");
  std::strcpy(written.from, "Point User");
  written.fromAddr = "2:5020/1042.7";
  written.flags = MSGF_EXPORT;
  const char body[] = "Hello, All!\n";
  ASSERT_EQ(written.SetBody(body, sizeof body - 1), B_OK);
  ASSERT_EQ(written.Save(), B_OK);

  // Messages that arrive, named after MSGIDs of every kind, or after none.
  FidoAddr node;
  node = "2:5020/1.0";
  FidoAddr point;
  point = "2:5020/1042.7";
  PacketBuilder packet;
  packet.Header(node, point);
  const std::string msgIds[] = {
      "2:5020/1042.7 5f3a2b1c",
      "2:5020/1.0@fidonet 5f3a2b1d",
      "fidonet#2:5020/1 5f3a2b1e",
      "<4711@news.example.org> 1a2b3c4d",  // gated from elsewhere
      "5020/1 1a2b3c4e",                   // without a zone
      "2:5020/1 " + std::string(90, 'x'),  // longer than a name: cut and hashed
  };
  for (const std::string& msgId : msgIds) {
    FixtureMessage m;
    m.from = node;
    m.to = point;
    m.text = EchoText("FIDO.TEST", msgId, "Some text");
    packet.Message(m);
  }
  FixtureMessage withoutId;
  withoutId.text = "AREA:FIDO.TEST\rNo MSGID here\r--- x\r";
  packet.Message(withoutId);
  FixtureMessage netmail;
  netmail.text = "\x01INTL 2:5020/1042 2:5020/1\r\x01TOPT 7\r\x01MSGID: <n@example.org> 1\rHi\r";
  packet.Message(netmail);
  packet.Terminator();
  const std::string packetPath = mail.Root() + "/in.pkt";
  ASSERT_TRUE(packet.WriteTo(packetPath));
  BFile file(packetPath.c_str(), B_READ_ONLY);
  PacketImport import(nullptr);
  ImportCounts counts;
  ASSERT_EQ(import.Import(&file, &counts), B_OK);
  ASSERT_EQ(counts.imported, 8);

  const std::vector<std::string> stored = StoredFiles(mail.Areas());
  ASSERT_EQ(stored.size(), 9u);
  for (const std::string& path : stored) {
    EXPECT_EQ(ContentType(data_->Path(), path), FIDO_MSG_TYPE) << path;
  }

  // The user's own files, some of them beside the messages, are what they were.
  struct Own {
    const char* name;
    std::string content;
    const char* type;
  };
  const Own own[] = {
      {"notes", "plain notes\n", "text/plain"},
      {"notes.txt", "plain notes\n", "text/plain"},
      {"10:30 meeting", "at ten\n", "text/plain"},
      {"C:\\dir\\copied.txt", "from elsewhere\n", "text/plain"},
      {"blank first line", "\nsecond line\n", "text/plain"},
      {"2:5020\\1 backup.png", "\x89PNG\r\n\x1a\n", "image/png"},
  };
  for (const Own& file : own) {
    const std::string path = mail.Areas() + "/FIDO.TEST/" + file.name;
    std::ofstream(path, std::ios::binary) << file.content;
    EXPECT_EQ(ContentType(data_->Path(), path), file.type) << file.name;
  }
}
