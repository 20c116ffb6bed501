/*
 * Adapts the voice component to the interface the form drives: calls pass straight through, and
 * events go to the callbacks given at creation, without their sender. The constructor applies the
 * settings and hooks, and Start then lets the component load.
 */
#include "speaker_link.h"

#include "lectorin/speaker.h"

namespace lectorin_app {
namespace {

// Speaker1: the voice component with the form's settings, its events handed
// to the form.
class SpeakerLink : public FormSpeaker {
 public:
  explicit SpeakerLink(SpeakerEvents e) : events_(std::move(e)) {
    s_.Visible = false;
    s_.FormReading = true;  // AutoLoad waits for Loaded
    s_.SetAutoLoad(true);
    s_.UseErrorLog = false;
    s_.SetEnumFiltered(false);
    s_.SetAgentIndex(-1);
    s_.SetPitch(100);
    s_.SetRealtime(255);
    s_.SetSpeed(100);
    s_.SetVolume(65535);
    s_.SetDestination(lectorin::AD_DIRECTX);
    // The handlers capture this, so the object must keep its address; the factory builds it in
    // place on the heap. An empty callback would throw std::bad_function_call when its event
    // comes.
    s_.OnEndTTsEnum = [this](lectorin::TSpeaker*, bool enabled) { events_.end_enum(enabled); };
    s_.OnLocutorChange = [this](lectorin::TSpeaker*, int o, int n) { events_.locutor_change(o, n); };
    s_.OnError = [this](lectorin::TSpeaker*, const std::string& m) { events_.error(m); };
    s_.OnVclSpeakStart = [this](lectorin::TSpeaker*, int64_t) { events_.log("speak start"); };
    s_.OnVCLSpeakEnd = [this](lectorin::TSpeaker*, int64_t, plat::DWORD) { events_.log("speak end"); };
  }
  void Start() override { s_.Loaded(); }
  std::vector<std::string> Items() override { return s_.Items; }
  bool SelectByName(const std::string& name) override { return s_.SelectByName(name); }
  std::string ModeNameAt(int index) override { return s_.ModeNameAt(index); }
  bool Speak(const std::string& text) override { return s_.Speak(text); }
  void Stop() override { s_.Stop(); }
  bool Speaking() override { return s_.Speaking(); }
  void SetEnumAllItemIndex(int index) override { s_.SetEnumAllItemIndex(index); }
  void SetSpeed(uint32_t speed) override { s_.SetSpeed(speed); }

 private:
  // Declared before s_ and so destroyed after it: an event raised while s_ is torn down still
  // finds its callbacks.
  SpeakerEvents events_;
  lectorin::TSpeaker s_;
};

}  // namespace

std::unique_ptr<FormSpeaker> MakeFormSpeaker(SpeakerEvents events) {
  return std::make_unique<SpeakerLink>(std::move(events));
}

}  // namespace lectorin_app
