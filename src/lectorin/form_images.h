// The clipboard reader's pictures, drawn at start from small tables of
// colours and shapes: the eight flags (simplified where a flag is complex),
// the logo, the read and stop buttons in their three states and the tray
// icon. Flags are indexed as the menus' images (kFlagNames in main_form.h).
#pragma once
#include "lectorin/image_button.h"

namespace lectorin {

// The flag of an image index at size x size pixels (empty for a bad index).
TBitmap FlagBitmap(int image, int size);

enum class ButtonState { Normal, Pressed, Disabled };
enum class ButtonKind { Read, Stop };
// A round button with a play triangle or a stop square, size x size.
TBitmap ButtonBitmap(ButtonKind kind, ButtonState state, int size);

// The logo: the word mark's band with sound waves, width x height.
TBitmap LogoBitmap(int width, int height);
// The tray and window icon, size x size.
TBitmap TrayIconBitmap(int size);

}  // namespace lectorin
