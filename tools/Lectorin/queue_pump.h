// Pumps the platform queue of the GUI thread from Qt's loop: a socket
// notifier on the queue's descriptor and a single-shot timer for its next
// timer. A WM_QUIT taken from the queue ends the application with its code.
#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace lectorin_app {

class QueuePump : public QObject {
  Q_OBJECT
 public:
  explicit QueuePump(QObject* parent = nullptr);
  bool Ready() const { return notifier_ != nullptr; }

 public slots:
  void Pump();

 private:
  QSocketNotifier* notifier_ = nullptr;
  QTimer next_timer_;
};

}  // namespace lectorin_app
