// The form's speech component: what the main form's presenter drives, and
// the events it raises back to the form.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "lectorin/main_form.h"

namespace lectorin_app {

struct SpeakerEvents {
  std::function<void(bool enabled)> end_enum;
  std::function<void(int old_locutor, int new_locutor)> locutor_change;
  std::function<void(const std::string& message)> error;
  std::function<void(const std::string& line)> log;  // speak start and end
};

class FormSpeaker : public lectorin::TFormSpeaker {
 public:
  // Starts the enumeration once the loop runs.
  virtual void Start() = 0;
};

// The speech component with the form's settings (automatic load, the
// program's own audio destination).
std::unique_ptr<FormSpeaker> MakeFormSpeaker(SpeakerEvents events);

}  // namespace lectorin_app
