#include "areafix/SubscribedArea.h"

#include "storage/Directory.h"
#include "store/AreaDirectory.h"
#include "store/FidoArea.h"
#include "store/MailStore.h"
#include "store/SafeName.h"
#include "store/Utf8.h"

status_t MakeSubscribedArea(const std::string& tag, const FidoAddr& node,
                            const AreaDefaults& defaults) {
  std::string fileName;
  status_t status = StoreFileName(tag.c_str(), FidoArea::kNameChars, &fileName);
  if (status != B_OK) return status;
  BDirectory dir;
  if (OpenAreaDirectory(fileName.c_str(), false, &dir) == B_OK) return B_OK;
  status = OpenAreaDirectory(fileName.c_str(), true, &dir);
  if (status != B_OK) return status;
  FidoArea area;
  CopyTextField(area.name, sizeof area.name, tag.c_str(), FidoArea::kNameChars);
  area.exportAddr = node;
  area.yourAddr = defaults.yourAddr;
  CopyTextField(area.yourName, sizeof area.yourName, defaults.yourName.c_str(),
                FidoArea::kYourNameChars);
  CopyTextField(area.charSet, sizeof area.charSet, defaults.charSet.c_str(),
                FidoArea::kCharSetChars);
  status = area.Save();
  if (status == B_OK && MailDir != nullptr) status = MailDir->Sync();
  return status;
}
