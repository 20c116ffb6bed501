// Lectorin: the clipboard reader. Arguments:
//   REGSERVER, UNREGSERVER  register or remove the audio object's class as a
//                           local server of this program and exit 0 (no display)
//   --log FILE              the event log (default standard error)
// Otherwise the class is registered at each start, the form runs until it is
// closed (SIGTERM and SIGINT close it as the Close item does) and the
// remembered voice is written when the form is destroyed.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/speech_engine.h"
#include "form_window.h"
#include "lectorin/audio_dx_trevane.h"
#include "lectorin/main_form.h"
#include "lectorin/version_info.h"
#include "platform/com.h"
#include "queue_pump.h"
#include "speaker_link.h"

namespace {

FILE* log_file = stderr;

void log_line(const std::string& line) {
  std::fprintf(log_file, "%s\n", line.c_str());
  std::fflush(log_file);
}

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char c = 1;
  ssize_t n = ::write(signal_pipe[1], &c, 1);
  (void)n;
}

bool same_word(const char* arg, const char* word) {
  while (*arg == '/' || *arg == '-') arg++;
  return strcasecmp(arg, word) == 0;
}

int usage() {
  std::fprintf(stderr, "usage: Lectorin [REGSERVER | UNREGSERVER] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = nullptr;
  enum { RUN, REGISTER, UNREGISTER } mode = RUN;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--log") == 0) {
      if (++i >= argc) return usage();
      log_path = argv[i];
    } else if (same_word(argv[i], "REGSERVER")) {
      mode = REGISTER;
    } else if (same_word(argv[i], "UNREGSERVER")) {
      mode = UNREGISTER;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return usage();
    }
  }
  if (log_path && !(log_file = std::fopen(log_path, "a"))) {
    std::fprintf(stderr, "Lectorin: cannot open the log %s: %s\n", log_path, std::strerror(errno));
    return 1;
  }
  if (mode != RUN) {
    plat::HRESULT hr =
        mode == REGISTER ? lectorin::RegisterTrevaneServer(lectorin::OwnProgramFile().c_str()) : lectorin::UnregisterTrevaneServer();
    if (plat::FAILED(hr)) log_line("class registration failed: " + std::to_string(hr));
    return 0;
  }

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // closing a dialog of a hidden form ends nothing

  plat::CoInitialize(nullptr);
  if (plat::FAILED(lectorin::RegisterTrevaneServer(lectorin::OwnProgramFile().c_str()))) log_line("class not registered");
  plat::DWORD cookie = 0, enum_cookie = 0;
  if (plat::FAILED(lectorin::RegisterTrevaneFactory(&cookie))) log_line("class factory not registered");
  // The speech layer: the engine enumerator over the registered modes.
  if (plat::FAILED(RegisterSpeechEnumerator(&enum_cookie))) log_line("speech enumerator not registered");
  lectorin_app::QueuePump pump;
  if (!pump.Ready()) log_line("the message queue cannot be polled: " + std::string(std::strerror(errno)));

  // SIGTERM and SIGINT close the form through its close query.
  QSocketNotifier* signal_notifier = nullptr;
  lectorin_app::FormWindow window(log_line);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pipe) == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal_notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(signal_notifier, &QSocketNotifier::activated, &window, [&window] {
      char buf[16];
      ssize_t n = ::read(signal_pipe[0], buf, sizeof buf);
      (void)n;
      log_line("signal: closing");
      window.close();
    });
  }

  lectorin::TFrmMain* form_ptr = nullptr;
  lectorin_app::SpeakerEvents events;
  events.end_enum = [&](bool enabled) { form_ptr->Speaker1EndTTsEnum(enabled); };
  events.locutor_change = [&](int o, int n) { form_ptr->Speaker1LocutorChange(o, n); };
  events.error = [&](const std::string& m) { form_ptr->Speaker1Error(m); };
  events.log = log_line;
  auto speaker = lectorin_app::MakeFormSpeaker(events);
  lectorin::TFrmMain form(window, *speaker, log_line);
  form_ptr = &form;
  lectorin::TVersionInfo version;
  form.FileVersion = version.FileVersion();

  form.FormCreate();
  window.Attach(&form);
  window.ShowCentred();
  speaker->Start();
  int code = app.exec();

  form.FormDestroy();
  log_line("destroyed");
  speaker.reset();
  RevokeSpeechEnumerator(enum_cookie);
  lectorin::RevokeTrevaneFactory(cookie);
  plat::CoUninitialize();
  return code;
}
