// The widgets live on the GUI thread while the procedure runs on a worker
// thread of its own: every platform call made by the worker is carried over
// to the GUI thread and waited for.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace srfsn::desktop {

// Calls f on the thread of `context` and returns its result; directly when
// already there.
template <class F>
auto OnGuiThread(QObject* context, F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (QThread::currentThread() == context->thread()) return f();
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(
        context, [&f] { f(); }, Qt::BlockingQueuedConnection);
  } else {
    std::optional<R> result;
    QMetaObject::invokeMethod(
        context, [&f, &result] { result.emplace(f()); }, Qt::BlockingQueuedConnection);
    return result ? std::move(*result) : R{};
  }
}

// Posts f to the thread of `context` without waiting (calls with no answer,
// such as the progress text); directly when already there.  The calls keep
// their order with the waited-for ones.
template <class F>
void PostToGuiThread(QObject* context, F&& f) {
  if (QThread::currentThread() == context->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

// Runs `work` on a new thread while this (the GUI) thread goes on serving
// its events, and returns once the work has finished.
void RunWhileServingGui(const std::function<void()>& work);

// True when windows can be shown to a person: a display is there and Qt is
// not told to draw offscreen.
bool HasScreen();

}  // namespace srfsn::desktop
