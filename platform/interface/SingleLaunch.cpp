#include "interface/SingleLaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Message.h"
#include "interface/DragDrop.h"
#include "interface/QtMainLoop.h"
#include "interface/Window.h"

namespace {

constexpr char kGreeting[] = "mobek-launch 1\n";
constexpr int kConnectTimeoutMs = 1000;
constexpr qsizetype kMaxRequestBytes = 1 << 20;

// Serving the socket needs Qt's event loop, so a program with single launch gets it.
const bool qtBackendRegistered = QtMainLoop::Register();

bool enabled = false;
std::string testServerName;
std::vector<std::string> testArguments;
QLocalServer* server = nullptr;

std::vector<std::string> ProcessArguments() {
  if (!testArguments.empty()) return testArguments;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string current;
  for (char c : all) {
    if (c == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) arguments.push_back(current);
  return arguments;
}

std::string WorkingDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

// Posts the files that exist to the application as one B_REFS_RECEIVED.
void DeliverFiles(const std::vector<std::string>& paths) {
  if (be_app == nullptr) return;
  BMessage refs(B_REFS_RECEIVED);
  bool any = false;
  for (const std::string& path : paths) {
    entry_ref ref;
    if (DragDrop::RefForPath(path, &ref)) {
      refs.AddRef("refs", &ref);
      any = true;
    }
  }
  if (any) be_app->PostMessage(&refs);
}

// Another start of the program means the user wants it: the running instance comes to the
// front, with its active window if it has one, else its first shown window.
void BringToFront() {
  if (be_app == nullptr) return;
  BWindow* front = nullptr;
  for (int32 i = 0; i < be_app->CountWindows(); ++i) {
    auto* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
    if (window == nullptr || window->IsHidden()) continue;
    if (window->IsActive()) {
      front = window;
      break;
    }
    if (front == nullptr) front = window;
  }
  if (front != nullptr) front->Activate(true);
}

// A request: the greeting, then one absolute path per line, then an empty line.
void HandleRequest(const QByteArray& request) {
  if (!request.startsWith(kGreeting)) return;
  BringToFront();
  std::vector<std::string> paths;
  const QList<QByteArray> lines = request.mid(sizeof kGreeting - 1).split('\n');
  for (const QByteArray& line : lines) {
    if (line.isEmpty()) break;
    if (line.startsWith('/')) paths.push_back(line.toStdString());
  }
  DeliverFiles(paths);
}

void Serve(QLocalSocket* socket) {
  auto buffer = std::make_shared<QByteArray>();
  auto handled = std::make_shared<bool>(false);
  auto finish = [socket, buffer, handled] {
    if (*handled) return;
    *handled = true;
    HandleRequest(*buffer);
    socket->deleteLater();
  };
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, finish] {
    buffer->append(socket->readAll());
    if (buffer->size() > kMaxRequestBytes) {
      buffer->clear();
      finish();
      socket->abort();
      return;
    }
    if (buffer->endsWith("\n\n")) finish();
  });
  QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, finish] {
    if (socket->isOpen()) buffer->append(socket->readAll());
    finish();
  });
}

bool HandOver(const std::string& name, const std::vector<std::string>& files) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(name));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  QByteArray request(kGreeting);
  for (const std::string& file : files) {
    if (file.find('\n') != std::string::npos) continue;  // cannot be told apart from the end
    request.append(file.c_str()).append('\n');
  }
  request.append('\n');
  socket.write(request);
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kConnectTimeoutMs);
  }
  return true;
}

bool Listen(const std::string& name) {
  auto* candidate = new QLocalServer();
  candidate->setSocketOptions(QLocalServer::UserAccessOption);
  if (!candidate->listen(QString::fromStdString(name))) {
    delete candidate;
    return false;
  }
  QObject::connect(candidate, &QLocalServer::newConnection, candidate, [candidate] {
    while (QLocalSocket* socket = candidate->nextPendingConnection()) Serve(socket);
  });
  server = candidate;
  return true;
}

}  // namespace

void SingleLaunch::SetEnabled(bool value) {
  enabled = value;
}

bool SingleLaunch::IsEnabled() {
  return enabled;
}

std::string SingleLaunch::ServerName(const char* signature) {
  if (!testServerName.empty()) return testServerName;
  std::string name;
  for (const char* c = signature != nullptr ? signature : ""; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
  }
  name += "-" + std::to_string(getuid());
  // The runtime directory belongs to the user alone. Without one, a directory of our own in
  // /tmp: a socket name there in the open could be taken first by another user, who would then
  // be handed the paths of our files.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/" + name;
  const std::string own = "/tmp/mobek-" + std::to_string(getuid());
  ::mkdir(own.c_str(), 0700);
  struct stat st;
  if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    return {};
  }
  return own + "/" + name;
}

std::vector<std::string> SingleLaunch::FileArguments(const std::vector<std::string>& arguments,
                                                     const std::string& workingDirectory) {
  std::vector<std::string> files;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] == '-') continue;
    std::string path = argument[0] == '/' ? argument : workingDirectory + "/" + argument;
    entry_ref ref;
    if (DragDrop::RefForPath(path, &ref)) files.push_back(ref.Path());
  }
  return files;
}

bool SingleLaunch::Start(const char* signature) {
  if (!enabled || server != nullptr) return true;
  const std::string name = ServerName(signature);
  if (name.empty()) return true;  // no safe place for the socket: run on our own
  const std::vector<std::string> files = FileArguments(ProcessArguments(), WorkingDirectory());
  if (HandOver(name, files)) return false;
  if (!Listen(name)) {
    // Another start may have won the race; otherwise the name is left from a crashed run.
    if (HandOver(name, files)) return false;
    QLocalServer::removeServer(QString::fromStdString(name));
    Listen(name);
  }
  DeliverFiles(files);
  return true;
}

void SingleLaunch::Stop() {
  delete server;
  server = nullptr;
}

void SingleLaunch::SetServerNameForTesting(const std::string& name) {
  testServerName = name;
}

void SingleLaunch::SetArgumentsForTesting(const std::vector<std::string>& arguments) {
  testArguments = arguments;
}
