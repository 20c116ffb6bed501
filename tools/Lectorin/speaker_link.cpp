#include "speaker_link.h"

#include <QTimer>

namespace lectorin_app {
namespace {

// Until the speech component is linked: no voices.
class NoVoices : public FormSpeaker {
 public:
  explicit NoVoices(SpeakerEvents e) : events_(std::move(e)) {}
  void Start() override {
    QTimer::singleShot(0, [this] { events_.end_enum(false); });
  }
  std::vector<std::string> Items() override { return {}; }
  bool SelectByName(const std::string& name) override {
    events_.error("Error 1006 : \"" + name + "\" is not installed. Could not select");
    return false;
  }
  std::string ModeNameAt(int) override {
    events_.error("Error 1007 : Given Index is out of bounds");
    return {};
  }
  bool Speak(const std::string&) override {
    events_.error("Error 0004 : Cannot speak if already speaking or no speakers are loaded.");
    return false;
  }
  void Stop() override {}
  bool Speaking() override { return false; }
  void SetEnumAllItemIndex(int) override {}
  void SetSpeed(uint32_t) override {}

 private:
  SpeakerEvents events_;
};

}  // namespace

std::unique_ptr<FormSpeaker> MakeFormSpeaker(SpeakerEvents events) {
  return std::make_unique<NoVoices>(std::move(events));
}

}  // namespace lectorin_app
