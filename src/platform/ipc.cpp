// Messages between processes (the frames are told in ipc_frame.h). One
// thread per process reads every connection; no thread ever blocks writing:
// what a socket does not take at once waits in the connection's output
// buffer until the I/O thread finds the socket writable.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/ipc_frame.h"
#include "platform/msg_queue.h"
#include "platform/object_table.h"
#include "platform/objects.h"
#include "platform/runtime_dir.h"

namespace plat::detail {
namespace {

using Header = FrameHeader;

// Largest payload a peer may announce; read_conn ends the connection on a bigger one instead of
// collecting its bytes.
constexpr uint32_t max_payload = COPYDATA_MAX + 4096;

// One connection, shared by writing threads and the I/O thread. Only the I/O thread closes fd, in
// close_conn under wm, so a writer that holds wm and sees dead false has a valid descriptor.
struct Conn {
  uint64_t id = 0;
  int fd = -1;
  DWORD peer_pid = 0;
  DWORD target_pid = 0;  // the process connected to (0: an accepted connection)
  std::mutex wm;         // guards out, out_off, dead
  std::string out;
  // Bytes of out before this offset are already sent; out is emptied only when the offset reaches
  // its end.
  size_t out_off = 0;
  bool dead = false;
  std::vector<uint8_t> in;  // read by the I/O thread only
};

// State of the socket layer, guarded by m, apart from wake_fd and listen_fd, which are set before
// the I/O thread starts and then stay fixed. Where both locks are held, m is taken before a
// connection's wm; write_frame holds wm and does not take m.
struct Ipc {
  std::mutex m;
  bool tried = false;
  bool ok = false;
  int listen_fd = -1;
  int wake_fd = -1;
  // Ids are not reused, so a late reply for a closed connection finds nothing instead of reaching
  // a newer one.
  uint64_t next_conn = 1;
  uint64_t next_seq = 1;
  std::map<uint64_t, std::shared_ptr<Conn>> conns;
  // Connections made by connect_to. Accepted ones stay out, so two processes that send to each
  // other use one connection for each direction.
  std::map<DWORD, std::shared_ptr<Conn>> to_process;
  std::map<uint64_t, std::shared_ptr<Completion>> pending;  // our requests by seq
  // Keyed by both numbers because each peer counts its own seq: two peers can both send seq 1.
  std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<SentRecord>> received;  // (conn, seq)
};
Ipc& ipc() {
  // Not freed, so the detached I/O thread can still use it while static objects are destroyed at
  // exit.
  static Ipc* s = new Ipc;
  return *s;
}

// Makes poll in io_loop return and rebuild its list: for a new connection, a dead one, or output
// that now needs POLLOUT.
void wake() {
  uint64_t one = 1;
  ssize_t n = write(ipc().wake_fd, &one, sizeof one);
  (void)n;
}

std::string socket_path(DWORD pid) { return runtime_dir() + "/" + std::to_string(pid); }

// Signal 0 tests for existence without sending anything. Another error, such as EPERM for another
// user's process, counts as still running.
bool process_gone(DWORD pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Sends what the socket takes now; true while the connection is usable.
bool flush_locked(Conn& c) {
  while (c.out_off < c.out.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error; without it SIGPIPE could end
    // the process.
    ssize_t n = send(c.fd, c.out.data() + c.out_off, c.out.size() - c.out_off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.out_off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  c.out.clear();
  c.out_off = 0;
  return true;
}

// Appends a whole frame and tries to send it at once. wm is held throughout, so frames from
// several threads do not interleave. payload must hold h.size bytes and may be null when that is
// 0. True means sent or buffered, not received.
bool write_frame(Conn& c, const Header& h, const void* payload = nullptr) {
  std::lock_guard<std::mutex> lock(c.wm);
  if (c.dead) return false;
  bool idle = c.out_off >= c.out.size();
  c.out.append(reinterpret_cast<const char*>(&h), sizeof h);
  if (h.size) c.out.append(static_cast<const char*>(payload), h.size);
  // A failed connection is only marked here; the wake brings the I/O thread to close it.
  if (!flush_locked(c)) {
    c.dead = true;
    wake();
    return false;
  }
  // Output that was already waiting has had its wake. Example: an empty buffer gets a frame of
  // 300056 bytes and the socket takes 200000; the other 100056 need POLLOUT, so the loop is woken.
  if (idle && c.out_off < c.out.size()) wake();  // the I/O thread finishes it
  return true;
}

std::shared_ptr<Conn> find_conn(uint64_t id) {
  Ipc& s = ipc();
  std::lock_guard<std::mutex> lock(s.m);
  auto it = s.conns.find(id);
  return it == s.conns.end() ? nullptr : it->second;
}

std::shared_ptr<Conn> add_conn(int fd, DWORD peer_pid, DWORD target_pid) {
  // read_conn reads until EAGAIN; on a blocking socket it would hang the I/O thread.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto c = std::make_shared<Conn>();
  c->fd = fd;
  c->peer_pid = peer_pid;
  c->target_pid = target_pid;
  Ipc& s = ipc();
  {
    std::lock_guard<std::mutex> lock(s.m);
    c->id = s.next_conn++;
    s.conns[c->id] = c;
    if (target_pid) s.to_process[target_pid] = c;
  }
  wake();
  return c;
}

// Ends a connection: requests that wait for its answers fail, sends that it
// brought and that were not yet taken are withdrawn.
void close_conn(const std::shared_ptr<Conn>& c) {
  // Runs on the I/O thread. Both lists are filled under the lock and worked off after its release,
  // so complete, which deals with another thread's queue, is not called with m held.
  Ipc& s = ipc();
  std::vector<std::shared_ptr<Completion>> failed;
  std::vector<std::shared_ptr<SentRecord>> withdrawn;
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.conns.erase(c->id);
    if (c->target_pid) {
      auto it = s.to_process.find(c->target_pid);
      // If a newer connection to the same process has taken the entry, it must stay.
      if (it != s.to_process.end() && it->second == c) s.to_process.erase(it);
    }
    for (auto it = s.pending.begin(); it != s.pending.end();) {
      if (it->second->conn == c->id) {
        failed.push_back(it->second);
        it = s.pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = s.received.begin(); it != s.received.end();) {
      if (it->first.first == c->id) {
        withdrawn.push_back(it->second);
        it = s.received.erase(it);
      } else {
        ++it;
      }
    }
  }
  {
    // wm keeps writers off fd while it is closed, since its number may soon belong to another
    // file.
    std::lock_guard<std::mutex> lock(c->wm);
    c->dead = true;
    close(c->fd);
    c->fd = -1;
  }
  for (auto& r : withdrawn) {
    // Only a message still queued is withdrawn. One already taken runs on, and ipc_reply then
    // finds no connection for its result.
    int expected = SENT_QUEUED;
    r->state.compare_exchange_strong(expected, SENT_CANCELLED);
  }
  for (auto& p : failed) complete(*p, 0, ERROR_INVALID_WINDOW_HANDLE);
}

// Hands out a pending request once: it is removed under the lock, so a second answer or a failed
// write finds nothing left to claim.
std::shared_ptr<Completion> take_pending(uint64_t seq) {
  Ipc& s = ipc();
  std::lock_guard<std::mutex> lock(s.m);
  auto it = s.pending.find(seq);
  if (it == s.pending.end()) return nullptr;
  auto c = it->second;
  s.pending.erase(it);
  return c;
}

Header answer(uint32_t kind, uint64_t seq, int64_t value, uint32_t error) {
  Header h{};
  h.kind = kind;
  h.seq = seq;
  h.value = value;
  h.error = error;
  return h;
}

// Acts on one whole frame, on the I/O thread. payload points into c->in, so what must outlive the
// call is copied.
void handle_frame(const std::shared_ptr<Conn>& c, const Header& h, const uint8_t* payload) {
  Ipc& s = ipc();
  switch (h.kind) {
    case F_POST_WINDOW:
    case F_POST_THREAD: {
      // The time is this process's tick count on arrival. A post has no answer, so a missing
      // window or thread is not reported back.
      MSG msg{h.kind == F_POST_WINDOW ? h.target : 0, h.message, h.wparam, h.lparam, GetTickCount(), c->peer_pid};
      if (h.kind == F_POST_WINDOW)
        post_local_window(msg);
      else
        post_local_thread(h.target, msg);
      break;
    }
    case F_SEND: {
      auto r = std::make_shared<SentRecord>();
      r->hwnd = h.target;
      r->message = h.message;
      r->wParam = h.wparam;
      r->lParam = h.lparam;
      if (h.flags & 1) {
        r->copydata = true;
        r->copy_kind = static_cast<uint64_t>(h.value);
        r->bytes.assign(payload, payload + h.size);
      }
      r->sender_pid = c->peer_pid;
      r->conn = c->id;
      r->seq = h.seq;
      {
        // Entered before send_local because the receiving thread may reply at once, and ipc_reply
        // must find the entry to erase; entered afterwards, it would stay behind.
        std::lock_guard<std::mutex> lock(s.m);
        s.received[{c->id, h.seq}] = r;
      }
      // No window took the message, so no ipc_reply will follow; the failure is answered here or
      // the sender would go on waiting.
      if (!send_local(r)) {
        {
          std::lock_guard<std::mutex> lock(s.m);
          s.received.erase({c->id, h.seq});
        }
        write_frame(*c, answer(F_REPLY, h.seq, 0, ERROR_INVALID_WINDOW_HANDLE));
      }
      break;
    }
    case F_CANCEL: {
      std::shared_ptr<SentRecord> r;
      {
        std::lock_guard<std::mutex> lock(s.m);
        auto it = s.received.find({c->id, h.seq});
        if (it == s.received.end()) break;  // already answered
        // The receiver and the cancel compete for state and one wins, so the sender gets either a
        // result or F_CANCELLED.
        int expected = SENT_QUEUED;
        if (!it->second->state.compare_exchange_strong(expected, SENT_CANCELLED)) break;  // taken: reply follows
        s.received.erase(it);
      }
      write_frame(*c, answer(F_CANCELLED, h.seq, 0, 0));
      break;
    }
    case F_FIND: {
      std::string cls, title;
      const char* p = reinterpret_cast<const char*>(payload);
      const char* end = p + h.size;
      // Both searches stop at h.size bytes, so a payload without its NULs is not read past its
      // end; a part without one leaves its string empty.
      const char* mid = static_cast<const char*>(std::memchr(p, 0, h.size));
      if (mid && mid < end) {
        cls.assign(p, mid);
        const char* tend = static_cast<const char*>(std::memchr(mid + 1, 0, static_cast<size_t>(end - mid - 1)));
        if (tend) title.assign(mid + 1, tend);
      }
      HWND found = find_local(h.flags & 1 ? cls.c_str() : nullptr, h.flags & 2 ? title.c_str() : nullptr);
      write_frame(*c, answer(F_FOUND, h.seq, found, 0));
      break;
    }
    case F_REPLY:
    case F_CANCELLED:
    case F_FOUND:
      // An answer whose request is no longer pending is dropped.
      if (auto p = take_pending(h.seq)) complete(*p, h.value, h.error, h.kind == F_CANCELLED);
      break;
    default:
      break;
  }
}

// Reads what the connection has and handles its whole frames; false when it
// has ended or broke the framing. The frames read before the end are handled
// too: a peer that posts and exits at once has its messages delivered.
bool read_conn(const std::shared_ptr<Conn>& c) {
  bool ended = false;
  for (;;) {
    size_t old = c->in.size();
    // Grows by 256 KiB for the read, then shrinks to what arrived, so in keeps received bytes
    // alone.
    c->in.resize(old + (256u << 10));
    ssize_t n = read(c->fd, c->in.data() + old, 256u << 10);
    c->in.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n == 0) {
      ended = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ended = true;
      break;
    }
  }
  size_t at = 0;
  // Example: with 100 bytes here and a header announcing 60, only 44 payload bytes have come, so
  // the loop stops and all 100 wait for the next read. With 120 bytes the frame uses 116 and 4
  // stay.
  while (c->in.size() - at >= sizeof(Header)) {
    Header h;
    // Copied out because a frame can begin at any byte offset, where a Header may not be aligned.
    std::memcpy(&h, c->in.data() + at, sizeof h);
    if (h.size > max_payload) return false;
    if (c->in.size() - at - sizeof h < h.size) break;
    handle_frame(c, h, c->in.data() + at + sizeof h);
    at += sizeof h + h.size;
  }
  // Drops the handled frames in one step, moving the start of an unfinished one to the front.
  c->in.erase(c->in.begin(), c->in.begin() + static_cast<std::ptrdiff_t>(at));
  return !ended;
}

// The listening socket is non-blocking, so the loop takes the waiting connections and ends on
// EAGAIN.
void accept_all() {
  Ipc& s = ipc();
  for (;;) {
    int fd = accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only the same user may talk to this process.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      close(fd);
      continue;
    }
    add_conn(fd, static_cast<DWORD>(cred.pid), 0);
  }
}

// Rebuilds both lists every round: fds[0] is the wake descriptor, fds[1] the listener, and list[i]
// belongs to fds[i + 2]. Connections accepted during a round are polled from the next one on.
void io_loop() {
  Ipc& s = ipc();
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Conn>> list;
  for (;;) {
    fds.assign({{s.wake_fd, POLLIN, 0}, {s.listen_fd, POLLIN, 0}});
    list.clear();
    {
      std::lock_guard<std::mutex> lock(s.m);
      for (auto& [id, c] : s.conns) {
        std::lock_guard<std::mutex> wlock(c->wm);
        if (c->dead) {
          list.push_back(c);
          // poll ignores a negative descriptor; the entry keeps the indexes in step and marks the
          // connection for closing.
          fds.push_back({-1, 0, 0});
          continue;
        }
        short events = POLLIN;
        // Asked for only while output waits; otherwise each writable socket would make poll return
        // at once.
        if (c->out_off < c->out.size()) events |= POLLOUT;
        list.push_back(c);
        fds.push_back({c->fd, events, 0});
      }
    }
    // A dead connection found above is closed without waiting.
    bool any_dead = false;
    for (size_t i = 0; i < list.size(); i++)
      if (fds[i + 2].fd < 0) any_dead = true;
    int n = poll(fds.data(), fds.size(), any_dead ? 0 : -1);
    if (n < 0 && errno != EINTR) continue;
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      // One read resets the eventfd's counter, so several wakes merge into one round.
      ssize_t r = read(s.wake_fd, &v, sizeof v);
      (void)r;
    }
    if (fds[1].revents & POLLIN) accept_all();
    for (size_t i = 0; i < list.size(); i++) {
      auto& c = list[i];
      short re = fds[i + 2].revents;
      bool alive = fds[i + 2].fd >= 0;
      if (alive && (re & POLLOUT)) {
        std::lock_guard<std::mutex> lock(c->wm);
        if (!flush_locked(*c)) alive = false;
      }
      // Hang-ups and errors go through read_conn too, so bytes still in the socket are handled
      // before the close.
      if (alive && (re & (POLLIN | POLLHUP | POLLERR))) alive = read_conn(c);
      if (!alive) close_conn(c);
    }
  }
}

// Removes sockets and mapping files left by processes that have ended.
void sweep(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    DWORD pid = 0;
    // Up to nine digits, at most 999999999, fit a DWORD. A mapping file's name has 4 + 8 = 12
    // characters, and the handle in it tells which process made it.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10)
      pid = static_cast<DWORD>(std::stoul(name));
    else if (name.size() == 12 && name.compare(0, 4, "map-") == 0)
      pid = owner_pid(static_cast<uint32_t>(std::stoul(name.substr(4), nullptr, 16)));
    if (pid && pid != GetCurrentProcessId() && process_gone(pid)) unlink((dir + "/" + name).c_str());
  }
  closedir(d);
}

// Answers the connection already made to pid or a new one, and null when the layer is not running
// or the process cannot be reached. m is released during connect, which can wait, so the map is
// searched again afterwards.
std::shared_ptr<Conn> connect_to(DWORD pid) {
  Ipc& s = ipc();
  {
    std::lock_guard<std::mutex> lock(s.m);
    if (!s.ok) return nullptr;
    auto it = s.to_process.find(pid);
    if (it != s.to_process.end()) return it->second;
  }
  std::string path = socket_path(pid);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // On Linux sun_path has 108 bytes, so the longest path that fits is 107 characters and the NUL.
  if (path.size() >= sizeof addr.sun_path) return nullptr;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int rc;
  do rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  ucred cred{};
  socklen_t len = sizeof cred;
  // The file's name does not prove who listens there; the kernel's credentials must show our user
  // and the very pid asked for.
  if (rc != 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid() ||
      static_cast<DWORD>(cred.pid) != pid) {
    // A refused connection to an ended process means a leftover file; removing it keeps ipc_peers
    // from listing it again.
    if (rc != 0 && (errno == ECONNREFUSED || errno == ENOENT) && process_gone(pid)) unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.to_process.find(pid);
    if (it != s.to_process.end()) {  // another thread connected meanwhile
      close(fd);
      return it->second;
    }
  }
  return add_conn(fd, static_cast<DWORD>(cred.pid), pid);
}

// Enters a request awaiting its answer on c; false when c has ended.
bool add_pending(const std::shared_ptr<Conn>& conn, const std::shared_ptr<Completion>& c) {
  Ipc& s = ipc();
  std::lock_guard<std::mutex> lock(s.m);
  // close_conn removes the connection and collects its requests under this same lock; a request
  // entered after that would wait with nothing to fail it.
  if (!s.conns.count(conn->id)) return false;
  c->conn = conn->id;
  c->seq = s.next_seq++;
  s.pending[c->seq] = c;
  return true;
}

// Takes back a request whose frame could not be written; the caller learns of the failure from the
// false it gets.
void drop_pending(uint64_t seq) { take_pending(seq); }

// The socket goes with the process that made it (not with a forked copy).
pid_t listener_pid = 0;
void remove_socket() {
  if (getpid() == listener_pid) unlink(socket_path(listener_pid).c_str());
}

}  // namespace

bool ipc_start() {
  Ipc& s = ipc();
  std::lock_guard<std::mutex> lock(s.m);
  // One attempt per process: after a failed start, later calls answer false.
  if (s.tried) return s.ok;
  s.tried = true;
  const std::string& dir = runtime_dir();
  if (dir.empty()) return false;
  std::string path = socket_path(GetCurrentProcessId());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  sweep(dir);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  unlink(path.c_str());  // left by an ended process with our id
  // The mode is narrowed before listen, since a socket that does not listen yet refuses
  // connections.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 128) != 0) {
    close(fd);
    return false;
  }
  s.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wake_fd < 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  s.listen_fd = fd;
  listener_pid = getpid();
  std::atexit(remove_socket);
  try {
    std::thread(io_loop).detach();
  } catch (...) {
    return false;
  }
  // connect_to gives no connection until this is set, so no request goes out without an I/O thread
  // to read its answer.
  s.ok = true;
  return true;
}

bool ipc_post(DWORD pid, bool to_thread, DWORD target, UINT message, WPARAM wParam, LPARAM lParam) {
  auto conn = connect_to(pid);
  if (!conn) return false;
  Header h{};
  h.kind = to_thread ? F_POST_THREAD : F_POST_WINDOW;
  h.target = target;
  h.message = message;
  h.wparam = wParam;
  h.lparam = lParam;
  // True means the frame was sent or buffered, not that the target exists.
  return write_frame(*conn, h);
}

bool ipc_send(DWORD pid, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const COPYDATASTRUCT* copy,
              const std::shared_ptr<Completion>& c) {
  auto conn = connect_to(pid);
  // The request is entered before its frame is written, because the answer may arrive before
  // write_frame returns.
  if (!conn || !add_pending(conn, c)) return false;
  Header h{};
  h.kind = F_SEND;
  h.target = hwnd;
  h.message = message;
  h.wparam = wParam;
  h.lparam = lParam;
  h.seq = c->seq;
  if (copy) {
    h.flags = 1;
    h.value = static_cast<int64_t>(copy->dwData);
    h.size = copy->cbData;
    // The sender's pointer means nothing in another process; the bytes travel as payload and stand
    // in for it.
    h.lparam = 0;
  }
  if (!write_frame(*conn, h, copy ? copy->lpData : nullptr)) {
    drop_pending(c->seq);
    return false;
  }
  return true;
}

// Only asks. The request stays pending until F_CANCELLED or the normal F_REPLY completes it, or
// close_conn fails it.
void ipc_cancel(const Completion& c) {
  if (auto conn = find_conn(c.conn)) write_frame(*conn, answer(F_CANCEL, c.seq, 0, 0));
}

bool ipc_find(DWORD pid, const char* class_name, const char* title, const std::shared_ptr<Completion>& c) {
  auto conn = connect_to(pid);
  if (!conn || !add_pending(conn, c)) return false;
  // Example: class "Edit" and no title give "Edit\0\0", 6 bytes, with flags 1. The flags are
  // needed because a null name and an empty one look alike here.
  std::string payload = std::string(class_name ? class_name : "") + '\0' + (title ? title : "") + '\0';
  Header h{};
  h.kind = F_FIND;
  h.seq = c->seq;
  h.flags = (class_name ? 1u : 0u) | (title ? 2u : 0u);
  h.size = static_cast<uint32_t>(payload.size());
  if (!write_frame(*conn, h, payload.data())) {
    drop_pending(c->seq);
    return false;
  }
  return true;
}

void ipc_reply(uint64_t conn_id, uint64_t seq, LRESULT result, DWORD error) {
  Ipc& s = ipc();
  std::shared_ptr<Conn> conn;
  {
    std::lock_guard<std::mutex> lock(s.m);
    // Erased even when the connection has gone; a cancel that arrives later finds no record and is
    // ignored.
    s.received.erase({conn_id, seq});
    auto it = s.conns.find(conn_id);
    if (it != s.conns.end()) conn = it->second;
  }
  if (conn) write_frame(*conn, answer(F_REPLY, seq, result, error));
}

// Goes by file names alone, so a listed process may have ended; connect_to finds that out.
std::vector<DWORD> ipc_peers() {
  std::vector<DWORD> pids;
  const std::string& dir = runtime_dir();
  DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
    DWORD pid = static_cast<DWORD>(std::stoul(name));
    if (pid != GetCurrentProcessId()) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

}  // namespace plat::detail
