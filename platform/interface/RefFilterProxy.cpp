#include "interface/RefFilterProxy.h"

#include <sys/stat.h>

#include <QFileSystemModel>
#include <QMimeDatabase>

#include "interface/DragDrop.h"
#include "interface/FilePanel.h"
#include "storage/Node.h"

RefFilterProxy::RefFilterProxy(BRefFilter* filter, QObject* parent)
    : QSortFilterProxyModel(parent), filter_(filter) {}

bool RefFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
  if (files == nullptr || filter_ == nullptr) return true;
  const QString path = files->filePath(files->index(sourceRow, 0, sourceParent));
  entry_ref ref;
  struct stat st;
  if (!DragDrop::RefForPath(path.toStdString(), &ref) || ::lstat(ref.Path().c_str(), &st) != 0) {
    return true;  // gone meanwhile: the model drops it itself
  }
  // The filter sees the directories above the listed one too; those must stay to be walked.
  if (S_ISDIR(st.st_mode) && files->rootPath().startsWith(path)) return true;
  BNode node(&ref);
  const std::string type = QMimeDatabase().mimeTypeForFile(path).name().toStdString();
  return filter_->Filter(&ref, &node, &st, type.c_str());
}
