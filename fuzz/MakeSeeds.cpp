// Writes the starting corpus of the fuzz entries for messages, attribute records, the settings
// file and message files, made by the kit itself so that the seeds are what the programs write:
//   build/<dir>/fuzz/make_fuzz_seeds fuzz/corpus
// The fuzzers add what they find; keep the directories small (merge with -merge=1).

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/TypeConstants.h"
#include "fuzz/FuzzSupport.h"
#include "storage/AttrRecord.h"
#include "storage/Index.h"
#include "storage/IndexStore.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/Volume.h"
#include "store/AttrNames.h"
#include "store/FidoAddr.h"
#include "store/Settings.h"

namespace {

std::string Bytes(const BMessage& message) {
  const std::vector<char> flat = message.Flatten();
  return std::string(flat.begin(), flat.end());
}

std::string Addr(const char* text) {
  FidoAddr addr;
  addr = text;
  uint8 bytes[FidoAddr::kStoredSize];
  addr.ToBytes(bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string Text(const std::string& text) {
  return text + std::string(1, '\0');
}

BMessage Settings() {
  BMessage settings;
  settings.AddString(ORIGIN, "Point of the fuzz (2:5020/1.7)");
  settings.AddString(AREADIR, "/home/user/Mobek/Areas");
  settings.AddString(INBOUND, "/home/user/Mobek/Inbound");
  settings.AddString(OUTBOUND, "/home/user/Mobek/Outbound");
  settings.AddString(PASSWORD, "secret");
  AddWindowEntry(&settings, MSGWIN_RECT, BRect(10, 20, 400, 300), MSGWIN_REF,
                 entry_ref(2049, 1234, "2_5020_1_7-1", "/home/user/Mobek/Areas/FIDO.TEST"));
  AddWindowEntry(&settings, AREAWIN_RECT, BRect(0, 0, 640, 480), AREAWIN_REF,
                 entry_ref(2049, 99, "FIDO.TEST", "/home/user/Mobek/Areas"));
  settings.AddInt32(AREAWIN_POS, 3);
  return settings;
}

std::vector<std::pair<std::string, std::string>> MessageSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.emplace_back("what_only", Bytes(BMessage('ARMS')));
  BMessage every('ALLT');
  every.AddString("string", "text");
  every.AddString("string", "");
  every.AddInt8("int8", -8);
  every.AddInt16("int16", -16);
  every.AddInt32("int32", 32);
  every.AddInt32("int32", -32);
  every.AddInt64("int64", 1LL << 40);
  every.AddBool("bool", true);
  every.AddFloat("float", 1.5f);
  every.AddDouble("double", -2.25);
  every.AddPoint("point", BPoint(3, 4));
  every.AddRect("rect", BRect(1, 2, 3, 4));
  const entry_ref ref(2049, 77, "leaf", "/dir/of/leaf");
  every.AddRef("ref", &ref);
  every.AddData("raw", B_RAW_TYPE, "\x00\x01\x02", 3, false);
  every.AddPointer("pointer", &seeds);
  seeds.emplace_back("every_type", Bytes(every));
  BMessage inner('INNR');
  inner.AddString("deep", "bottom");
  for (int level = 0; level < 3; level++) {
    BMessage outer('NEST');
    outer.AddMessage("inner", &inner);
    outer.AddInt32("level", level);
    inner = outer;
  }
  seeds.emplace_back("nested", Bytes(inner));
  seeds.emplace_back("settings", Bytes(Settings()));
  const std::string all = Bytes(every);
  seeds.emplace_back("truncated", all.substr(0, all.size() / 2));
  std::string flipped = all;
  flipped[40] ^= 0x10;
  seeds.emplace_back("bit_flipped", flipped);
  seeds.emplace_back("two_in_a_row", Bytes(BMessage('ONE ')) + Bytes(every));
  return seeds;
}

std::vector<std::pair<std::string, std::string>> SettingsSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.emplace_back("empty_file", "");
  seeds.emplace_back("no_keys", Bytes(BMessage()));
  seeds.emplace_back("full", Bytes(Settings()));
  BMessage wrongTypes;
  wrongTypes.AddInt32(ORIGIN, 5);
  wrongTypes.AddString(MSGWIN_RECT, "not a rectangle");
  wrongTypes.AddRect(AREAWIN_RECT, BRect(0, 0, 1, 1));
  wrongTypes.AddRect(AREAWIN_RECT, BRect(0, 0, 2, 2));
  const entry_ref ref(1, 2, "only one", "/x");
  wrongTypes.AddRef(AREAWIN_REF, &ref);
  seeds.emplace_back("wrong_types", Bytes(wrongTypes));
  const std::string full = Bytes(Settings());
  seeds.emplace_back("cut_short", full.substr(0, full.size() - 5));
  return seeds;
}

std::string Record(const std::vector<AttrRecord::Entry>& entries) {
  AttrRecord record;
  for (const AttrRecord::Entry& entry : entries) record.Set(entry.name, entry.type, entry.value);
  return record.Encode();
}

std::vector<std::pair<std::string, std::string>> RecordSeeds() {
  const std::string flags("\x02\x00", 2);
  const std::vector<AttrRecord::Entry> header = {
      {FROM, B_STRING_TYPE, Text("Sender Name")},
      {FROMFIDO, B_RAW_TYPE, Addr("2:5020/1.7")},
      {TO, B_STRING_TYPE, Text("All")},
      {TOFIDO, B_RAW_TYPE, Addr("2:5020/0")},
      {SUBJECT, B_STRING_TYPE, Text("Subject line")},
      {REPLY, B_STRING_TYPE, Text("2:5020/1 abcdef01")},
      {FLAGS, B_INT16_TYPE, flags},
  };
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.emplace_back("empty_record", Record({}));
  seeds.emplace_back("header", Record(header));
  seeds.emplace_back("legacy_markers", Record({{FROM, B_STRING_TYPE, Text("Old")},
                                               {"Fido:New", B_STRING_TYPE, Text("A")},
                                               {"Fido:Unanswered", B_STRING_TYPE, Text("A")},
                                               {FLAGEXPORT, B_STRING_TYPE, Text("A")}}));
  seeds.emplace_back("latin1_and_long",
                     Record({{FROM, B_STRING_TYPE, Text("Andr\xe9 Caf\xe9")},
                             {SUBJECT, B_STRING_TYPE, Text(std::string(300, 'S'))},
                             {TO, B_STRING_TYPE, "no terminator"},
                             {FROMFIDO, B_RAW_TYPE, "short"}}));
  seeds.emplace_back("long_name", Record({{std::string(255, 'n'), B_RAW_TYPE, "v"}}));
  seeds.emplace_back("type_in_record", Record({{"BEOS:TYPE", B_MIME_TYPE, Text("text/plain")}}));
  const std::string sound = Record(header);
  seeds.emplace_back("cut_short", sound.substr(0, sound.size() - 3));
  std::string flipped = sound;
  flipped[30] ^= 0x01;
  seeds.emplace_back("bit_flipped", flipped);
  // Two entries of one name: the encoder never writes this, so it is put together by hand.
  std::string twice =
      Record({{FROM, B_STRING_TYPE, Text("a")}, {"Fido:Frox", B_STRING_TYPE, Text("b")}});
  twice.replace(twice.find("Fido:Frox"), 9, "Fido:From");
  fuzz_support::RepairRecordChecksum(&twice);
  seeds.emplace_back("name_twice", twice);
  return seeds;
}

// An index made by the kit over a small tree, whole and cut short, and rows and predicates that
// the index entry puts into such an index.
std::vector<std::pair<std::string, std::string>> IndexSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  const std::string root = fuzz_support::ScratchDir() + "/tree";
  ::mkdir(root.c_str(), 0700);
  fuzz_support::WriteFile(root + "/a", "a");
  BVolume volume;
  volume.SetToDirectoryPath(root.c_str());
  fs_create_index(volume, TO, B_STRING_TYPE, 0);
  fs_create_index(volume, FLAGS, B_INT16_TYPE, 0);
  {
    BNode node((root + "/a").c_str());
    node.WriteAttr(TO, B_STRING_TYPE, 0, "All", 4);
    node.WriteAttr(FLAGS, B_INT16_TYPE, 0, "\x02\x00", 2);
  }
  storage_detail::IndexStore::ForgetCachedLookups();
  const std::string database = fuzz_support::ReadFile(root + "/" + storage_detail::kIndexFileName);
  seeds.emplace_back("database", database);
  seeds.emplace_back("database_cut", database.substr(0, database.size() / 2));
  seeds.emplace_back("sound", "Fido:To == 'All'\n");
  seeds.emplace_back("two_terms", "Fido:To == 'Point' && Fido:Flags == 2\n");
  seeds.emplace_back("quoted", "Fido:To == \"a \\\" b\" && Fido:To = 'it\\'s'\n");
  seeds.emplace_back("outside_paths",
                     "Fido:To == 'All'\n"
                     "entries\tFido:To\t2049\t12\t../../etc/passwd\tAll\n"
                     "entries\tFido:To\t2049\t13\t/etc/passwd\tAll\n"
                     "entries\tFido:To\t2049\t14\tsub/../../x\tAll\n"
                     "entries\tFido:To\t2049\t15\t\tAll\n");
  seeds.emplace_back("wrong_types",
                     "Fido:Flags == 2\n"
                     "indexes\tFido:Flags\tshort\tnone\n"
                     "entries\tFido:Flags\tdev\tinode\t7\t2\n");
  seeds.emplace_back("no_entries", "Fido:To == 'All'\ndrop\tentries\n");
  seeds.emplace_back("no_indexes", "Fido:To == 'All'\ndrop\tindexes\n");
  seeds.emplace_back("other_format", "Fido:To == 'All'\nmeta\tformat\t2\n");
  seeds.emplace_back("no_meta", "Fido:To == 'All'\ndrop\tmeta\n");
  return seeds;
}

// Entries of the file-type database as the kit writes them, and hostile ones made by hand.
std::vector<std::pair<std::string, std::string>> MimeSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  const std::string data = fuzz_support::ScratchDir() + "/data";
  ::mkdir(data.c_str(), 0700);
  ::mkdir((fuzz_support::ScratchDir() + "/config").c_str(), 0700);
  BMimeType::SetDataDirectoryForTesting(data.c_str());
  BMimeType::SetConfigDirectoryForTesting((fuzz_support::ScratchDir() + "/config").c_str());
  BMimeType mime("text/x-fuzz");
  mime.Install();
  const std::string path = data + "/Mobek/mimetypes/text/x-fuzz";
  auto current = [&] { return fuzz_support::ReadFile(path); };
  seeds.emplace_back("installed", current());
  mime.SetShortDescription("Fido message");
  mime.SetLongDescription("A message of a FidoNet area");
  BMessage info;
  info.AddString("attr:name", FROM);
  info.AddString("attr:public_name", "From");
  info.AddInt32("attr:type", B_STRING_TYPE);
  info.AddBool("attr:viewable", true);
  mime.SetAttrInfo(&info);
  BMessage extensions;
  extensions.AddString("extensions", "msg");
  mime.SetFileExtensions(&extensions);
  BMessage patterns;
  patterns.AddString("patterns", "*[0-9]:[0-9]*[\\\\][0-9]*");
  mime.SetFileNamePatterns(&patterns);
  mime.SetSnifferRule("0.40 [0:4] (\"\\n\\001\" & 0xffff | 'GIF8') (0x0a)");
  seeds.emplace_back("described", current());
  BMessage hostile;
  hostile.AddString("type", "text/x-fuzz");
  hostile.AddString("short_desc", std::string(400, 'd') + "<&>\x01");
  hostile.AddInt32("long_desc", 7);
  hostile.AddString("extensions", "not a message");
  hostile.AddString("sniffer_rule", "0.4 (\"<magic/>\") </mime-type>");
  BMessage hostilePatterns;
  hostilePatterns.AddString("patterns", "*\"/><glob pattern=\"*");
  hostilePatterns.AddString("patterns", "a\nb");
  hostile.AddMessage("name_patterns", &hostilePatterns);
  seeds.emplace_back("hostile_fields", Bytes(hostile));
  BMessage otherType;
  otherType.AddString("type", "text/plain");
  seeds.emplace_back("other_type", Bytes(otherType));
  seeds.emplace_back("no_type", Bytes(BMessage('MIMS')));
  return seeds;
}

bool WriteAll(const std::string& dir,
              const std::vector<std::pair<std::string, std::string>>& seeds) {
  ::mkdir(dir.c_str(), 0755);
  for (const auto& [name, bytes] : seeds) {
    if (!fuzz_support::WriteFile(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const auto records = RecordSeeds();
  const bool ok =
      WriteAll(root + "/message", MessageSeeds()) &&
      WriteAll(root + "/settings", SettingsSeeds()) && WriteAll(root + "/attr_record", records) &&
      WriteAll(root + "/node_attrs", records) && WriteAll(root + "/message_file", records) &&
      WriteAll(root + "/index", IndexSeeds()) && WriteAll(root + "/mime_entry", MimeSeeds());
  return ok ? 0 : 1;
}
