#include "desktop/gui_thread.h"

#include <QEventLoop>
#include <QtGlobal>
#include <thread>

namespace srfsn::desktop {

void RunWhileServingGui(const std::function<void()>& work) {
  QEventLoop loop;
  std::thread worker([&] {
    work();
    // Queued: the loop may not have started yet; the quit waits for it.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
}

bool HasScreen() {
  const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
  if (qpa.startsWith("offscreen") || qpa.startsWith("minimal")) return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace srfsn::desktop
