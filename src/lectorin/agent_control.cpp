#include "lectorin/agent_control.h"

namespace lectorin {

namespace {

class NullAgentControl : public AgentControl {
 public:
  bool Bind(AgentEvents*) override { return false; }
  bool Load(const std::string&, const std::string&) override { return false; }
  bool Character(const std::string&) override { return false; }
  bool SetTTSModeID(const std::string&, const std::string&) override { return false; }
  bool Show(const std::string&, int) override { return false; }
  // The request number is left unwritten, so a caller may read it only after a true answer.
  bool Speak(const std::string&, const std::string&, int*) override { return false; }
  bool Stop(const std::string&, int) override { return false; }
  bool Pitch(const std::string&, int*) override { return false; }
  bool Unload(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<AgentControl> MakeNullAgentControl() { return std::make_unique<NullAgentControl>(); }

}  // namespace lectorin
