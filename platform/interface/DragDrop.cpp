/*
 * Converts between BMessage and Qt's MIME data in both directions. CanAccept is the cheap test by
 * format and URL, while MessageFromMime does the decoding and may still refuse what that test let
 * through, such as a local URL whose file is gone. Paths become references through RefForPath. The
 * only state kept between calls is the test hook.
 */
#include "interface/DragDrop.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "app/AppDefs.h"
#include "app/Errors.h"
#include "app/TypeConstants.h"
#include "storage/Entry.h"

namespace {

DragDrop::DragHook& Hook() {
  static DragDrop::DragHook hook;
  return hook;
}

}  // namespace

bool DragDrop::CanAccept(const QMimeData* data) {
  if (data == nullptr) return false;
  if (data->hasFormat(kMessageMimeType)) return true;
  if (!data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

bool DragDrop::MessageFromMime(const QMimeData* data, BMessage* message) {
  if (data == nullptr) return false;
  if (data->hasFormat(kMessageMimeType)) {
    const QByteArray bytes = data->data(kMessageMimeType);
    BMessage dropped;
    // Decoding goes into a separate message, so a failure leaves the caller's message untouched.
    if (dropped.Unflatten(bytes.constData(), bytes.size()) == B_OK) {
      *message = dropped;
      return true;
    }
    // Damaged bytes of our own type: fall back on the files, if any came along.
  }
  BMessage files(B_SIMPLE_DATA);
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    entry_ref ref;
    if (RefForPath(url.toLocalFile().toStdString(), &ref)) files.AddRef("refs", &ref);
  }
  // Web links and vanished files were skipped above: one link plus one existing file gives a
  // single ref, a link alone gives false.
  if (!files.HasData("refs", B_REF_TYPE)) return false;
  *message = files;
  return true;
}

std::unique_ptr<QMimeData> DragDrop::MimeFromMessage(const BMessage& message) {
  auto data = std::make_unique<QMimeData>();
  const std::vector<char> flat = message.Flatten();
  data->setData(kMessageMimeType, QByteArray(flat.data(), static_cast<qsizetype>(flat.size())));
  QList<QUrl> urls;
  entry_ref ref;
  // The first index without a ref ends the loop, so a message without "refs" offers no URLs at
  // all.
  for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; ++i) {
    const std::string path = ref.Path();
    if (!path.empty()) urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
  }
  if (!urls.isEmpty()) data->setUrls(urls);
  return data;
}

bool DragDrop::RefForPath(const std::string& path, entry_ref* ref) {
  // A relative path is refused because its meaning would depend on the working directory.
  if (path.empty() || path[0] != '/') return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return get_ref_for_path(path.c_str(), ref) == B_OK;
}

void DragDrop::SetDragHookForTesting(DragHook hook) {
  Hook() = std::move(hook);
}

const DragDrop::DragHook& DragDrop::DragHookForTesting() {
  return Hook();
}
