// The area window: its layout and menus, the areas it lists, what it shows of an area, when it
// saves (and when it must not), "All the same", the character sets it offers, failures it
// reports, and closing.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ReaderWindowTest.h"
#include "interface/Button.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/ScrollBar.h"
#include "interface/TextControl.h"
#include "lists/AreaItem.h"
#include "lists/AreaList.h"
#include "lists/AreaWin.h"
#include "store/FidoArea.h"
#include "store/MailCatalog.h"
#include "store/Utf8.h"
#include "testing/ControlDriver.h"

namespace {

const char* const EXPORT_TO = "Export to Fido";
const char* const YOUR_NAME = "Your name";
const char* const YOUR_FIDO = "Your Fido";
const char* const GATEWAY = "UUCP Gateway's Fido";
const char* const MAILING_LIST = "Mailing list address";
const char* const CHAR_SET = "Default Char.Set";
const char* const FIELD_LABELS[] = {EXPORT_TO, YOUR_NAME, YOUR_FIDO, GATEWAY, MAILING_LIST};

FidoArea Settings(const char* name, const char* yourName, const char* you, const char* exportTo,
                  const char* charSet = "", const char* gateway = "", const char* list = "") {
  FidoArea area;
  CopyTextField(area.name, sizeof area.name, name, FidoArea::kNameChars);
  CopyTextField(area.yourName, sizeof area.yourName, yourName, FidoArea::kYourNameChars);
  area.yourAddr = you;
  area.exportAddr = exportTo;
  area.gatewayAddr = gateway;
  CopyTextField(area.charSet, sizeof area.charSet, charSet, FidoArea::kCharSetChars);
  CopyTextField(area.mailingList, sizeof area.mailingList, list, FidoArea::kMailingListChars);
  return area;
}

FidoAddr Addr(const char* text) {
  FidoAddr addr;
  addr = text;
  return addr;
}

}  // namespace

class AreaWinTest : public ReaderWindowTest {
 protected:
  // Three areas with settings of their own.
  void MakeAreas() {
    MakeArea(Settings("A.ECHO", "Ann Point", "2:5020/1.7", "2:5020/1", "CP866"));
    MakeArea(Settings("B.ECHO", "Bob Point", "2:5020/1.8", "2:5020/2", "", "2:5020/9"));
    MakeArea(Settings("C.ECHO", "Cid Point", "1:23/45.0", "1:23/1", "", "", "list@example.org"));
  }

  void Open() {
    window_ = new AreaWin();
    ASSERT_TRUE(driver_->RunUntilIdle());
    list_ = dynamic_cast<AreaList*>(TestDriver::FindView(window_, "areas"));
    ASSERT_NE(list_, nullptr);
  }
  void CloseAndWait() {
    driver_->CloseWindow(window_);
    ASSERT_TRUE(driver_->WaitFor([this] { return driver_->FindWindow("Mobek areas") == nullptr; }));
    window_ = nullptr;
  }

  int32 Row(const std::string& name) const {
    for (int32 i = 0; i < list_->CountItems(); ++i) {
      if (name == list_->NameAt(i)) return i;
    }
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  std::vector<std::string> RowNames() const {
    std::vector<std::string> names;
    for (int32 i = 0; i < list_->CountItems(); ++i) names.emplace_back(list_->NameAt(i));
    return names;
  }
  // A click on the area's row alone, or with Command held to add it to the selection (or
  // take it out).
  void Select(const std::string& name, uint32 modifiers = 0) {
    ASSERT_EQ(ControlDriver::ClickRow(list_, Row(name), modifiers), B_OK) << name;
    ASSERT_TRUE(driver_->RunUntilIdle());
  }

  BTextControl* Field(const char* label) const {
    BTextControl* field = ControlDriver::FindTextControl(window_, label);
    EXPECT_NE(field, nullptr) << label;
    return field;
  }
  std::string Text(const char* label) const { return ControlDriver::FieldText(window_, label); }
  void Retype(const char* label, const std::string& text) {
    ASSERT_EQ(ControlDriver::RetypeText(Field(label), text.c_str()), B_OK) << label;
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  BMenuField* CharSetField() const {
    BMenuField* field = ControlDriver::FindMenuField(window_, CHAR_SET);
    EXPECT_NE(field, nullptr);
    return field;
  }
  std::string MarkedCharSet() const { return ControlDriver::MarkedLabel(CharSetField()); }
  std::vector<std::string> CharSetItems() const {
    std::vector<std::string> labels;
    BMenu* menu = CharSetField()->Menu();
    for (int32 i = 0; i < menu->CountItems(); ++i) labels.emplace_back(menu->ItemAt(i)->Label());
    return labels;
  }
  void ChooseCharSet(const char* name) {
    ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {CHAR_SET, name}), B_OK) << name;
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  bool AllTheSameEnabled() const {
    auto* button = dynamic_cast<BButton*>(ControlDriver::FindViewByLabel(window_, "All the same"));
    return button != nullptr && button->IsEnabled();
  }
  BRect InContainer(BView* view) const {
    return view->Parent()->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
  }

  AreaWin* window_ = nullptr;
  AreaList* list_ = nullptr;
};

TEST_F(AreaWinTest, LaysOutTheListAboveSixRowsAndTheButtonBesideTheGatewayRow) {
  MakeAreas();
  Open();
  EXPECT_STREQ(window_->Title(), "Mobek areas");
  EXPECT_EQ(window_->Frame().LeftTop(), BPoint(100, 100));
  EXPECT_EQ(window_->Bounds().Width(), 400);
  EXPECT_EQ(window_->Bounds().Height(), 319);

  float width = 0, h = 0;
  Field(EXPORT_TO)->GetPreferredSize(&width, &h);
  ASSERT_GT(h, 10);
  const float b = 265 - 6 * h;
  EXPECT_EQ(InContainer(list_), BRect(0, 0, 386, b));
  EXPECT_EQ(list_->ListType(), B_MULTIPLE_SELECTION_LIST);
  BScrollBar* bar = list_->ScrollBar(B_VERTICAL);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(InContainer(bar), BRect(387, 0, 400, b));

  std::vector<BView*> rows;
  for (const char* label : FIELD_LABELS) rows.push_back(Field(label));
  rows.push_back(CharSetField());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_NE(rows[i], nullptr);
    const float top = b + 5 + static_cast<float>(i) * (h + 5);
    EXPECT_EQ(InContainer(rows[i]), BRect(5, top, 300, top + h)) << i;
  }
  EXPECT_EQ(InContainer(rows.back()).bottom, 295) << "the last row ends 5 pixels above the bottom";
  BView* button = ControlDriver::FindViewByLabel(window_, "All the same");
  ASSERT_NE(button, nullptr);
  const BRect buttonFrame = InContainer(button);
  EXPECT_EQ(buttonFrame.left, 310);
  // Wide enough for its label in the default font, within the container.
  float preferred = 0;
  auto* allTheSame = dynamic_cast<BButton*>(button);
  ASSERT_NE(allTheSame, nullptr);
  allTheSame->GetPreferredSize(&preferred, nullptr);
  EXPECT_GE(buttonFrame.Width(), preferred);
  EXPECT_GE(buttonFrame.Width(), 70);
  EXPECT_LE(buttonFrame.right, 395);
  EXPECT_EQ(buttonFrame.top, InContainer(Field(GATEWAY)).top);
  EXPECT_FALSE(AllTheSameEnabled());
  for (const char* label : FIELD_LABELS) EXPECT_EQ(Text(label), "") << label;
  EXPECT_EQ(MarkedCharSet(), "<none marked>");

  // Resizing: the list grows with the window, the rows below keep their distance to the
  // container's bottom-left corner.
  const BRect nameBefore = InContainer(Field(YOUR_NAME));
  window_->Lock();
  window_->ResizeBy(100, 60);
  window_->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(InContainer(list_), BRect(0, 0, 486, b + 60));
  EXPECT_EQ(InContainer(bar), BRect(487, 0, 500, b + 60));
  EXPECT_EQ(InContainer(Field(YOUR_NAME)), BRect(nameBefore).OffsetByCopy(0, 60));
  EXPECT_EQ(InContainer(button), BRect(buttonFrame).OffsetByCopy(0, 60));
}

TEST_F(AreaWinTest, MenusHoldTheSharedItemsAndOtherCommandsGoToTheApplication) {
  Open();
  for (const ControlDriver::MenuPath& path :
       std::vector<ControlDriver::MenuPath>{{"File", "Import…"},
                                            {"File", "Quit"},
                                            {"Window", "Maint…"},
                                            {"Window", "Next window"}}) {
    EXPECT_TRUE(ControlDriver::ReadMenuItem(window_, path).found) << path[1];
  }
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window_, {"File", "Export"}), B_OK);
  BMessage deleted('mdel');
  deleted.AddString("Area", "A.ECHO");
  window_->PostMessage(&deleted);
  ASSERT_TRUE(driver_->WaitFor([this] { return app_->passed.size() == 2; }));
  EXPECT_EQ(app_->passed[0].what, static_cast<uint32>('AEXP'));
  EXPECT_EQ(app_->passed[1].what, static_cast<uint32>('mdel'));
  EXPECT_STREQ(app_->passed[1].GetString("Area", ""), "A.ECHO");
}

TEST_F(AreaWinTest, ListsTheAreaDirectoriesOnlyAndReadsThemOnce) {
  MakeAreas();
  MakePlainFile(mail_ + "/notes.txt");
  std::filesystem::create_directory(mail_ + "/.hidden");
  std::filesystem::create_directory_symlink(AreaPath("A.ECHO"), mail_ + "/LINKED");
  Open();
  std::vector<std::string> names = RowNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.ECHO", "B.ECHO", "C.ECHO"}));

  // A directory added while the window is open shows when the window is opened anew.
  MakeArea("D.ECHO");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(list_->CountItems(), 3);
  CloseAndWait();
  Open();
  EXPECT_EQ(list_->CountItems(), 4);
  Row("D.ECHO");
}

TEST_F(AreaWinTest, ShowsTheAreasOwnSettingsAndWritesNothingWhenNothingChanged) {
  MakeAreas();
  const int64 a = ChangeTime(AreaPath("A.ECHO"));
  const int64 b = ChangeTime(AreaPath("B.ECHO"));
  Open();
  Select("A.ECHO");
  EXPECT_EQ(Text(EXPORT_TO), "2:5020/1.0");
  EXPECT_EQ(Text(YOUR_NAME), "Ann Point");
  EXPECT_EQ(Text(YOUR_FIDO), "2:5020/1.7");
  EXPECT_EQ(Text(GATEWAY), "") << "no gateway is the empty text";
  EXPECT_EQ(Text(MAILING_LIST), "");
  EXPECT_EQ(MarkedCharSet(), "CP866");
  EXPECT_STREQ(CharSetField()->MenuItem()->Label(), "CP866");

  Select("B.ECHO");
  EXPECT_EQ(Text(YOUR_NAME), "Bob Point");
  EXPECT_EQ(Text(GATEWAY), "2:5020/9.0");
  // B has no character set: the empty item is marked, and leaving it so saves nothing.
  EXPECT_EQ(MarkedCharSet(), "");
  Select("C.ECHO");
  EXPECT_EQ(Text(MAILING_LIST), "list@example.org");
  Select("C.ECHO", B_COMMAND_KEY);  // the selection cleared
  ASSERT_EQ(list_->CurrentSelection(), -1);
  CloseAndWait();

  EXPECT_EQ(ChangeTime(AreaPath("A.ECHO")), a);
  EXPECT_EQ(ChangeTime(AreaPath("B.ECHO")), b);
  EXPECT_TRUE(app_->passed.empty());
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_F(AreaWinTest, EditsAreSavedIntoTheAreaShownWhenTheUserMovesOn) {
  MakeAreas();
  Open();
  Select("A.ECHO");
  Retype(YOUR_NAME, "Anna Point");
  Retype(EXPORT_TO, "2:5020/3");
  ChooseCharSet("KOI8-R");
  Select("B.ECHO");
  // A is saved before B is shown; B keeps its own settings.
  FidoArea a = StoredArea("A.ECHO");
  EXPECT_STREQ(a.yourName, "Anna Point");
  EXPECT_EQ(a.exportAddr, Addr("2:5020/3.0"));
  EXPECT_STREQ(a.charSet, "KOI8-R");
  EXPECT_EQ(a.yourAddr, Addr("2:5020/1.7"));
  EXPECT_EQ(Text(YOUR_NAME), "Bob Point");
  EXPECT_STREQ(StoredArea("B.ECHO").yourName, "Bob Point");

  // Clearing the selection saves as well.
  Retype(YOUR_NAME, "Bobby");
  Select("B.ECHO", B_COMMAND_KEY);
  EXPECT_STREQ(StoredArea("B.ECHO").yourName, "Bobby");
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_F(AreaWinTest, AnAddressWithoutItsPointCountsAsAChangeAndComesBackInFull) {
  MakeAreas();
  Open();
  Select("C.ECHO");
  ASSERT_EQ(Text(YOUR_FIDO), "1:23/45.0");
  const int64 before = ChangeTime(AreaPath("C.ECHO"));
  Retype(YOUR_FIDO, "1:23/45");
  Select("A.ECHO");
  EXPECT_NE(ChangeTime(AreaPath("C.ECHO")), before) << "the area was saved";
  EXPECT_EQ(StoredArea("C.ECHO").yourAddr, Addr("1:23/45.0"));
  Select("C.ECHO");
  EXPECT_EQ(Text(YOUR_FIDO), "1:23/45.0");
}

TEST_F(AreaWinTest, TextsAreTakenBackUpToTheirLimitsOnCharacterBoundaries) {
  MakeAreas();
  Open();
  Select("A.ECHO");
  // 64 Cyrillic characters: 60 of them are kept, none split.
  std::string name;
  for (int i = 0; i < 64; ++i) name += "Ж";
  Retype(YOUR_NAME, name);
  Retype(MAILING_LIST, std::string(70, 'm'));
  Select("B.ECHO");
  FidoArea a = StoredArea("A.ECHO");
  EXPECT_EQ(std::string(a.yourName), name.substr(0, 60 * 2));
  EXPECT_EQ(std::string(a.mailingList), std::string(60, 'm'));
}

TEST_F(AreaWinTest, TheCharacterSetMenuOffersTheFixedNamesThenEveryFurtherInstalledTable) {
  MakeAreas();
  Open();
  std::vector<std::string> expected(std::begin(AreaWin::kCharSetNames),
                                    std::end(AreaWin::kCharSetNames));
  EXPECT_EQ(expected,
            (std::vector<std::string>{"", "LATIN-1", "ASCII", "IBMPC", "MAC", "VT100", "LATIN-2",
                                      "LATIN-3", "LATIN-4", "LATIN-5", "ARABIC", "CYRILLIC",
                                      "GREEK", "HEBREW", "KATAKANA"}));
  // The test's tables are CP866, KOI8-R and LATIN-1 (already named); UTF-8 needs none.
  expected.insert(expected.end(), {"CP866", "KOI8-R", "UTF-8"});
  EXPECT_EQ(CharSetItems(), expected);

  Select("B.ECHO");
  ChooseCharSet("UTF-8");
  Select("A.ECHO");
  EXPECT_STREQ(StoredArea("B.ECHO").charSet, "UTF-8");
  // The empty item takes the set away again.
  Select("B.ECHO");
  ChooseCharSet("");
  Select("A.ECHO");
  EXPECT_STREQ(StoredArea("B.ECHO").charSet, "");
}

TEST_F(AreaWinTest, AStoredSetNoItemNamesShowsAsItsOwnItemAndViewingKeepsIt) {
  MakeAreas();
  MakeArea(Settings("X.ECHO", "Xen", "2:1/2.3", "2:1/2", "X-MAC-UKRAINIAN"));
  const int64 before = ChangeTime(AreaPath("X.ECHO"));
  Open();
  const size_t items = CharSetItems().size();
  Select("X.ECHO");
  EXPECT_EQ(MarkedCharSet(), "X-MAC-UKRAINIAN");
  EXPECT_EQ(CharSetItems().size(), items + 1);
  Select("A.ECHO");
  EXPECT_EQ(ChangeTime(AreaPath("X.ECHO")), before) << "viewing it wrote nothing";
  EXPECT_STREQ(StoredArea("X.ECHO").charSet, "X-MAC-UKRAINIAN");
  EXPECT_EQ(CharSetItems().size(), items) << "the item went with its area";
  EXPECT_EQ(MarkedCharSet(), "CP866");

  // Another edit of that area keeps its set as well.
  Select("X.ECHO");
  Retype(YOUR_NAME, "Xena");
  Select("A.ECHO");
  EXPECT_STREQ(StoredArea("X.ECHO").yourName, "Xena");
  EXPECT_STREQ(StoredArea("X.ECHO").charSet, "X-MAC-UKRAINIAN");
}

TEST_F(AreaWinTest, AllTheSameGivesEverySelectedAreaTheSettingsShown) {
  MakeAreas();
  Open();
  Select("A.ECHO");
  EXPECT_FALSE(AllTheSameEnabled());
  Retype(YOUR_NAME, "Same Point");
  Retype(GATEWAY, "2:5020/99");
  Select("B.ECHO", B_COMMAND_KEY);
  EXPECT_TRUE(AllTheSameEnabled());
  EXPECT_EQ(Text(YOUR_NAME), "Same Point") << "the fields keep what they show";
  EXPECT_STREQ(StoredArea("A.ECHO").yourName, "Ann Point") << "growing the selection saves nothing";

  ASSERT_EQ(ControlDriver::ClickButton(window_, "All the same"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  for (const char* name : {"A.ECHO", "B.ECHO"}) {
    FidoArea area = StoredArea(name);
    EXPECT_STREQ(area.yourName, "Same Point") << name;
    EXPECT_EQ(area.gatewayAddr, Addr("2:5020/99.0")) << name;
    EXPECT_EQ(area.yourAddr, Addr("2:5020/1.7")) << name;
    EXPECT_STREQ(area.charSet, "CP866") << name;
  }
  EXPECT_STREQ(StoredArea("C.ECHO").yourName, "Cid Point");
  EXPECT_EQ(list_->CurrentSelection(), -1);
  EXPECT_FALSE(AllTheSameEnabled());
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_F(AreaWinTest, GoingBackToOneAreaFromSeveralDropsTheEdits) {
  MakeAreas();
  const int64 before = ChangeTime(AreaPath("A.ECHO"));
  Open();
  Select("A.ECHO");
  Retype(YOUR_NAME, "Never Saved");
  Select("B.ECHO", B_COMMAND_KEY);
  Select("B.ECHO", B_COMMAND_KEY);  // A alone again
  ASSERT_EQ(list_->CurrentSelection(1), -1);
  EXPECT_EQ(Text(YOUR_NAME), "Ann Point");
  Select("C.ECHO");
  EXPECT_EQ(ChangeTime(AreaPath("A.ECHO")), before);
  EXPECT_STREQ(StoredArea("A.ECHO").yourName, "Ann Point");
}

TEST_F(AreaWinTest, ClosingSavesTheEditsOfTheAreaShown) {
  MakeAreas();
  Open();
  Select("B.ECHO");
  Retype(MAILING_LIST, "echo@example.org");
  CloseAndWait();
  EXPECT_STREQ(StoredArea("B.ECHO").mailingList, "echo@example.org");
}

TEST_F(AreaWinTest, TheApplicationQuittingItsWindowsSavesTheEditsToo) {
  MakeAreas();
  Open();
  Select("B.ECHO");
  Retype(YOUR_NAME, "Quitter");
  // What BApplication::Quit does with each window: Quit() without asking.
  window_->Lock();
  window_->Quit();
  window_ = nullptr;
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_STREQ(StoredArea("B.ECHO").yourName, "Quitter");
}

TEST_F(AreaWinTest, ClosingAsTheLastWindowQuitsTheProgram) {
  Open();
  auto* other = new RecorderWin();
  ASSERT_TRUE(driver_->RunUntilIdle());
  CloseAndWait();
  EXPECT_FALSE(driver_->QuitCalled()) << "another window is still open";

  Open();
  other->Lock();
  other->Quit();
  ASSERT_TRUE(driver_->RunUntilIdle());
  driver_->CloseWindow(window_);
  EXPECT_TRUE(driver_->WaitFor([this] { return driver_->QuitCalled(); }));
}

TEST_F(AreaWinTest, AnAreaThatCannotBeLoadedShowsNothingAndNothingIsSavedIntoAnother) {
  MakeAreas();
  const int64 a = ChangeTime(AreaPath("A.ECHO"));
  Open();
  Select("A.ECHO");
  std::filesystem::remove(AreaPath("B.ECHO"));
  driver_->AnswerAlert("OK");
  Select("B.ECHO");
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  const TestDriver::AlertRecord& alert = driver_->Alerts()[0];
  EXPECT_EQ(alert.title, "Mobek");
  EXPECT_EQ(alert.text, "Area not found.");
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(alert.kind, B_INFO_ALERT);
  for (const char* label : FIELD_LABELS) EXPECT_EQ(Text(label), "") << label;
  EXPECT_EQ(MarkedCharSet(), "");

  // Typing now and moving on, or closing, saves into no area.
  Retype(YOUR_NAME, "Lost Edit");
  Select("C.ECHO");
  EXPECT_EQ(Text(YOUR_NAME), "Cid Point");
  driver_->AnswerAlert("OK");
  Select("B.ECHO");
  Retype(YOUR_NAME, "Lost Again");
  CloseAndWait();
  EXPECT_EQ(ChangeTime(AreaPath("A.ECHO")), a);
  EXPECT_STREQ(StoredArea("A.ECHO").yourName, "Ann Point");
  EXPECT_STREQ(StoredArea("C.ECHO").yourName, "Cid Point");
  EXPECT_EQ(driver_->Alerts().size(), 2u);
}

TEST_F(AreaWinTest, ASaveThatFailsIsReportedWithTheAreasName) {
  MakeAreas();
  Open();
  Select("A.ECHO");
  Retype(YOUR_NAME, "Gone Point");
  // The area goes away under the window.
  std::filesystem::rename(AreaPath("A.ECHO"), AreaPath("A.OLD"));
  driver_->AnswerAlert("OK");
  Select("B.ECHO");
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].title, "Mobek");
  EXPECT_NE(driver_->Alerts()[0].text.find("A.ECHO"), std::string::npos)
      << driver_->Alerts()[0].text;
  EXPECT_EQ(driver_->Alerts()[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(Exists(AreaPath("A.ECHO"))) << "saving creates no area";
  EXPECT_EQ(Text(YOUR_NAME), "Bob Point");

  // During "All the same" a selected area that cannot be loaded is skipped without a word.
  Retype(YOUR_NAME, "Same");
  Select("C.ECHO", B_COMMAND_KEY);
  std::filesystem::rename(AreaPath("C.ECHO"), AreaPath("C.OLD"));
  ASSERT_EQ(ControlDriver::ClickButton(window_, "All the same"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_STREQ(StoredArea("B.ECHO").yourName, "Same");
}

TEST_F(AreaWinTest, ASaveWhoseAttributesDoNotTakeIsReportedToo) {
  MakeAreas();
  Open();
  Select("A.ECHO");
  Retype(YOUR_NAME, "Frozen Point");
  // An immutable directory takes no attribute writes, even from root.
  const std::string path = AreaPath("A.ECHO");
  if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system cannot make a directory immutable";
  }
  // However the test ends, the directory must be removable again.
  struct Thaw {
    std::string path;
    ~Thaw() {
      if (std::system(("chattr -i '" + path + "'").c_str()) != 0)
        ADD_FAILURE() << path << " stays immutable";
    }
  } thaw{path};
  driver_->AnswerAlert("OK");
  Select("B.ECHO");
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_NE(driver_->Alerts()[0].text.find("A.ECHO"), std::string::npos);

  // "All the same" names the areas that did not take, in one alert, and saves the others.
  Retype(YOUR_NAME, "Same");
  Select("A.ECHO", B_COMMAND_KEY);
  Select("C.ECHO", B_COMMAND_KEY);
  driver_->AnswerAlert("OK");
  ASSERT_EQ(ControlDriver::ClickButton(window_, "All the same"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(driver_->Alerts().size(), 2u);
  EXPECT_EQ(driver_->Alerts()[1].title, "Mobek");
  EXPECT_NE(driver_->Alerts()[1].text.find("A.ECHO"), std::string::npos);
  EXPECT_EQ(driver_->Alerts()[1].text.find("B.ECHO"), std::string::npos);
  EXPECT_STREQ(StoredArea("A.ECHO").yourName, "Ann Point");
  EXPECT_STREQ(StoredArea("B.ECHO").yourName, "Same");
  EXPECT_STREQ(StoredArea("C.ECHO").yourName, "Same");
}

TEST_F(AreaWinTest, AnAddressThatIsNoneIsToldWithItsFieldAndAreaAndKeptUntilMended) {
  MakeAreas();
  Open();
  Select("A.ECHO");
  Retype(EXPORT_TO, "node17");
  driver_->AnswerAlert("OK");
  Select("B.ECHO");
  ASSERT_EQ(driver_->Alerts().size(), 1u);
  EXPECT_EQ(driver_->Alerts()[0].title, "Mobek");
  EXPECT_EQ(driver_->Alerts()[0].text,
            "\"node17\" in \"Export to Fido\" of area A.ECHO is not a FidoNet address.\nType it "
            "as zone:net/node.point, for example 2:500/17.3, or leave the field empty.");
  EXPECT_EQ(driver_->Alerts()[0].buttons, std::vector<std::string>{"OK"});
  // The area stays selected with what was typed; nothing was saved.
  EXPECT_EQ(Text(EXPORT_TO), "node17");
  EXPECT_EQ(list_->CurrentSelection(0), Row("A.ECHO"));
  EXPECT_EQ(list_->CurrentSelection(1), -1);
  EXPECT_EQ(StoredArea("A.ECHO").exportAddr, Addr("2:5020/1.0"));

  // Nor does the window close on it.
  driver_->AnswerAlert("OK");
  driver_->CloseWindow(window_);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(driver_->Alerts().size(), 2u);
  ASSERT_NE(driver_->FindWindow("Mobek areas"), nullptr);

  // Every address field is read so, each named in its alert.
  Retype(EXPORT_TO, "2:5020/17");
  Retype(GATEWAY, "1:23");
  driver_->AnswerAlert("OK");
  Select("C.ECHO");
  ASSERT_EQ(driver_->Alerts().size(), 3u);
  EXPECT_NE(driver_->Alerts()[2].text.find("\"1:23\" in \"UUCP Gateway's Fido\" of area A.ECHO"),
            std::string::npos)
      << driver_->Alerts()[2].text;
  // Mended, the edits are saved on moving on.
  Retype(GATEWAY, "");
  Select("C.ECHO");
  EXPECT_EQ(Text(YOUR_NAME), "Cid Point");
  EXPECT_EQ(StoredArea("A.ECHO").exportAddr, Addr("2:5020/17.0"));
  EXPECT_EQ(StoredArea("A.ECHO").gatewayAddr, Addr(""));
  EXPECT_EQ(driver_->Alerts().size(), 3u);
}

TEST_F(AreaWinTest, RowsShowTheCatalogsCountsAndFollowItsNotices) {
  MakeAreas();
  SaveMessage("B.ECHO", MSGF_NEW);
  SaveMessage("B.ECHO", 0);
  ASSERT_TRUE(MailCatalog::Flush());
  Open();
  auto counts = [this](const char* name) {
    AreaItem* row = list_->RowOf(name);
    return row != nullptr && row->Counted()
               ? std::to_string(row->Messages()) + "/" + std::to_string(row->Fresh())
               : std::string("none");
  };
  EXPECT_EQ(counts("B.ECHO"), "2/1");
  EXPECT_EQ(counts("A.ECHO"), "0/0");
  SaveMessage("A.ECHO", MSGF_NEW);
  EXPECT_TRUE(driver_->WaitFor([&] { return counts("A.ECHO") == "1/1"; })) << counts("A.ECHO");
  ASSERT_TRUE(driver_->GrabPng(window_, "/tmp/mobek-area-counts.png"));
}
