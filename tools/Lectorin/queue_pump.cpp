/*
 * Empties the platform queue whenever its descriptor signals or its next timer falls due, then
 * sets the single-shot timer again from the queue's new delay.
 */
#include "queue_pump.h"

#include <QCoreApplication>

#include "platform/window.h"

namespace lectorin_app {

QueuePump::QueuePump(QObject* parent) : QObject(parent) {
  next_timer_.setSingleShot(true);
  connect(&next_timer_, &QTimer::timeout, this, &QueuePump::Pump);
  int fd = plat::GetQueueDescriptor();
  if (fd < 0) return;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QueuePump::Pump);
  // Takes messages queued before the notifier existed and sets the first delay.
  Pump();
}

void QueuePump::Pump() {
  // Reset first: whatever arrives while the queue is emptied signals again.
  plat::ResetQueueDescriptor();
  plat::MSG msg;
  while (plat::PeekMessage(&msg, 0, 0, 0, plat::PM_REMOVE)) {
    if (msg.message == plat::WM_QUIT) {
      QCoreApplication::exit(static_cast<int>(msg.wParam));
      break;
    }
    plat::DispatchMessage(&msg);
  }
  plat::DWORD delay = plat::GetNextTimerDelay();
  // QTimer takes an int, so a delay of 0x80000000 is cut to 0x7FFFFFFF.
  if (delay == plat::INFINITE)
    next_timer_.stop();
  else
    next_timer_.start(static_cast<int>(delay > 0x7FFFFFFF ? 0x7FFFFFFF : delay));
}

}  // namespace lectorin_app
