#include "interface/AppIdentity.h"

#include <sys/stat.h>

#include <QGuiApplication>
#include <QIcon>
#include <QString>
#include <algorithm>
#include <cctype>

#include "app/Application.h"
#include "storage/MimeType.h"

namespace {

const int ICON_SIZES[] = {16, 32, 48, 128};

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramFolder() {
  app_info info;
  if (be_app == nullptr || be_app->GetAppInfo(&info) != B_OK) return {};
  return info.ref.directoryPath;
}

}  // namespace

std::string WindowClassForSignature(const char* signature) {
  std::string text = signature != nullptr ? signature : "";
  const std::string::size_type slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string DesktopIdForSignature(const char* signature) {
  std::string id = WindowClassForSignature(signature);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

std::vector<std::string> ApplicationIconFiles(const char* signature) {
  const std::string id = DesktopIdForSignature(signature);
  std::vector<std::string> files;
  if (id.empty()) return files;
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    for (int size : ICON_SIZES) {
      std::string path = folder + "/Icons/" + std::to_string(size) + "/" + id + ".png";
      if (IsFile(path)) files.push_back(path);
    }
  }
  if (!files.empty()) return files;
  // A program started from elsewhere than its install (a build tree) still finds the theme's.
  const std::string theme = BMimeType::DataDirectory() + "/icons/hicolor/";
  for (int size : ICON_SIZES) {
    const std::string edge = std::to_string(size);
    std::string path = theme + edge + "x" + edge + "/apps/" + id + ".png";
    if (IsFile(path)) files.push_back(path);
  }
  return files;
}

void ApplyApplicationIdentity(const char* signature) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  const std::string windowClass = WindowClassForSignature(signature);
  if (windowClass.empty()) return;
  QCoreApplication::setApplicationName(QString::fromStdString(windowClass));
  QGuiApplication::setDesktopFileName(QString::fromStdString(DesktopIdForSignature(signature)));
  QIcon icon;
  for (const std::string& file : ApplicationIconFiles(signature)) {
    icon.addFile(QString::fromStdString(file));
  }
  if (icon.isNull())
    icon = QIcon::fromTheme(QString::fromStdString(DesktopIdForSignature(signature)));
  QGuiApplication::setWindowIcon(icon);
}
