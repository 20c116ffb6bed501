#include "platform/speech.h"

namespace plat {

// This program's own interface ids: one family, told apart by the last byte.
#define SORELDA_IID(n) {0x534F5245, 0x4C44, 0x4100, {0x80, 0, 0, 0, 0, 0, 0, n}}
const IID IID_IAudio = SORELDA_IID(0x01);
const IID IID_IAudioDest = SORELDA_IID(0x02);
const IID IID_IAudioFile = SORELDA_IID(0x03);
const IID IID_IAudioDestNotifySink = SORELDA_IID(0x04);
const IID IID_IAudioFileNotifySink = SORELDA_IID(0x05);
const IID IID_ITTSEnum = SORELDA_IID(0x06);
const IID IID_ITTSCentral = SORELDA_IID(0x07);
const IID IID_ITTSAttributes = SORELDA_IID(0x08);
const IID IID_ITTSNotifySink = SORELDA_IID(0x09);
const IID IID_ITTSBufNotifySink = SORELDA_IID(0x0A);
#undef SORELDA_IID

const CLSID CLSID_TTSEnumerator = {0xD67C0280, 0xC743, 0x11CD, {0x80, 0xE5, 0x00, 0xAA, 0x00, 0x3E, 0x4B, 0x50}};

}  // namespace plat
