// The agent control through which a character speaks the text instead of
// the audio object: an interface, with a null control that has no
// characters (every call fails). Calls name the character by the id it was
// loaded under; the control reports on the thread that made it.
#pragma once
#include <memory>
#include <string>

namespace lectorin {

// What the control reports, for the requests it was asked to make.
class AgentEvents {
 public:
  virtual ~AgentEvents() = default;
  virtual void RequestStart(int request) = 0;
  virtual void RequestComplete(int request) = 0;
  virtual void IdleStart(const std::string& character) = 0;
  virtual void BookMark(int mark) = 0;
};

class AgentControl {
 public:
  virtual ~AgentControl() = default;
  // Every call answers true on success.
  // Binds the control's request-start, request-complete, idle-start and
  // bookmark events to events (null unbinds).
  virtual bool Bind(AgentEvents* events) = 0;
  // Loads the character file under id.
  virtual bool Load(const std::string& id, const std::string& file) = 0;
  // Takes the loaded character for the calls below.
  virtual bool Character(const std::string& id) = 0;
  virtual bool SetTTSModeID(const std::string& id, const std::string& mode_id) = 0;
  virtual bool Show(const std::string& id, int fast) = 0;
  // Asks the character to speak text; *request names the request.
  virtual bool Speak(const std::string& id, const std::string& text, int* request) = 0;
  virtual bool Stop(const std::string& id, int request) = 0;
  virtual bool Pitch(const std::string& id, int* pitch) = 0;
  virtual bool Unload(const std::string& id) = 0;
};

// A control without characters: every call answers false.
std::unique_ptr<AgentControl> MakeNullAgentControl();

}  // namespace lectorin
