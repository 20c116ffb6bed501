/*
 * Collects incoming audio into source blocks, converts each full block and appends the result to a
 * WAV file. WaveFormatSet must come first: it builds both format blocks and finds the driver that
 * Claim then opens. Claim sizes the two buffers and opens the file, DataSet fills and converts,
 * and UnClaim converts the remainder and closes everything. FAcmFill, the number of source bytes
 * waiting, links these steps.
 */
#include "lectorin/dest_acm.h"

#include <cstring>
#include <vector>

#include "lectorin/acm_bin.h"
#include "lectorin/dest_wave_file.h"
#include "platform/format_converter.h"

namespace lectorin {

using plat::E_FAIL;
using plat::S_OK;

namespace {

constexpr DWORD kDestBlock = 4096;  // converted bytes of one full source block

class ConverterOutput final : public ImmediateOutput {
 public:
  using ImmediateOutput::ImmediateOutput;
  // Source bytes still waiting are dropped here; only UnClaim converts a partly filled block.
  ~ConverterOutput() override {
    CloseConverter();
    if (file_ != kNoFile) CloseWaveFile(&file_, &state_, FactAlign());
  }

  HRESULT WaveFormatSet(const plat::SDATA& given) override {
    const auto* f = static_cast<const plat::WAVEFORMATEX*>(given.pData);
    // The extra bytes are taken only from the block given.
    if (f->cbSize > kAcmMaxExtra || given.dwSize < 18u + f->cbSize) return plat::AUDERR_INVALIDPARAM;
    if (FAcmSource.empty()) FAcmSource.assign(kAcmFormatBytes, 0);
    if (FAcmDest.empty()) FAcmDest.assign(kAcmFormatBytes, 0);
    const AcmTarget& t = owner_.FAcmTarget;
    // Block alignment and extra size stay 0 here; the driver search gets the whole 118-byte block,
    // which leaves room for extra bytes.
    plat::WAVEFORMATEX d{};
    d.wFormatTag = uint16_t(t.tag);
    d.nChannels = uint16_t(t.channels);
    d.nSamplesPerSec = t.rate;
    d.wBitsPerSample = uint16_t(t.bits);
    d.nAvgBytesPerSec = t.avg_bytes;
    memcpy(FAcmDest.data(), &d, 18);
    memcpy(FAcmSource.data(), f, 18u + f->cbSize);
    TACMBin bin;
    bin.Fill();
    FAcmDriverId = bin.FindDriver(Source(), Dest(), FAcmDest.size());
    bin.Clear();
    return FAcmDriverId ? S_OK : plat::AUDERR_INVALIDPARAM;
  }

  HRESULT Claim(uint8_t previous) override {
    TAudioDxTrevane& o = owner_;
    std::string name = o.FFileName;
    if (!ResolveWaveFileName(&name) || !FAcmDriverId) return E_FAIL;
    // A file can still be open after an UnClaim that failed. It is closed only once the name and
    // driver checks have passed, so a claim refused by them leaves it alone.
    if (file_ != kNoFile) CloseWaveFile(&file_, &state_, FactAlign());
    CloseConverter();
    DWORD src_size = 0, dst_size = 0;
    bool ok = plat::acmDriverOpen(&FAcmDriver, FAcmDriverId, 0) == plat::MMSYSERR_NOERROR &&
              plat::acmStreamOpen(&FAcmStream, FAcmDriver, Source(), Dest(), nullptr, 0, 0,
                                  plat::ACM_STREAMOPENF_NONREALTIME) == plat::MMSYSERR_NOERROR;
    if (ok) {
      o.FBufferSize = kDestBlock;
      // Sized in two steps: first the source bytes that yield about 4096 converted bytes, then the
      // room a source block of that size needs. If the driver answers 16384 to the first, the
      // second asks about 16384, and its answer, not 4096, sizes the destination buffer. A size of
      // 0 is refused, since DataSet could not advance with an empty block.
      ok = plat::acmStreamSize(FAcmStream, kDestBlock, &src_size, plat::ACM_STREAMSIZEF_DESTINATION) ==
               plat::MMSYSERR_NOERROR &&
           src_size > 0 &&
           plat::acmStreamSize(FAcmStream, src_size, &dst_size, plat::ACM_STREAMSIZEF_SOURCE) ==
               plat::MMSYSERR_NOERROR &&
           dst_size > 0;
    }
    if (ok) {
      FAcmSrcBuf.assign(src_size, 0);
      FAcmDstBuf.assign(dst_size, 0);
      FAcmFill = 0;
      // The file is opened last, so a converter that cannot be set up does not create or replace
      // one.
      ok = OpenOutputFile(o, previous, Dest(), &file_, &state_);
    }
    if (!ok) {
      CloseConverter();
      return E_FAIL;
    }
    o.FTotal = 0;
    return S_OK;
  }

  HRESULT UnClaim() override {
    // After a failed conversion FAcmFill is already 0, so a second UnClaim skips the lost block
    // and closes the file. If preparing the header failed, the bytes are kept and tried again.
    if (FAcmStream && FAcmFill > 0 && !ConvertBlock(FAcmFill)) return E_FAIL;  // the file stays open
    CloseConverter();
    CloseWaveFile(&file_, &state_, FactAlign());
    return S_OK;
  }

  HRESULT DataSet(const void* data, DWORD bytes) override {
    owner_.FTotal += bytes;
    if (!FAcmStream) return E_FAIL;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Input may span blocks. With a 16384-byte block holding 12000, a call with 10000 bytes copies
    // 4384, converts the block and starts the next one with the other 5616.
    while (bytes > 0) {
      DWORD n = std::min<DWORD>(bytes, DWORD(FAcmSrcBuf.size()) - FAcmFill);
      memcpy(FAcmSrcBuf.data() + FAcmFill, p, n);
      FAcmFill += n;
      p += n, bytes -= n;
      if (FAcmFill == FAcmSrcBuf.size() && !ConvertBlock(FAcmFill)) return E_FAIL;
    }
    return S_OK;
  }

  // Answers the size of the whole block, not the room left in it; DataSet converts whenever the
  // block fills, so it can take more. After CloseConverter the answer is 0.
  HRESULT FreeSpace(DWORD* bytes, BOOL*) override {
    *bytes = DWORD(FAcmSrcBuf.size());
    return S_OK;
  }

 private:
  plat::WAVEFORMATEX* Source() { return reinterpret_cast<plat::WAVEFORMATEX*>(FAcmSource.data()); }
  plat::WAVEFORMATEX* Dest() { return reinterpret_cast<plat::WAVEFORMATEX*>(FAcmDest.data()); }
  // A coded file's fact chunk counts its samples; a PCM file's is left.
  uint16_t FactAlign() {
    if (FAcmDest.empty() || Dest()->wFormatTag == plat::WAVE_FORMAT_PCM) return 0;
    return Dest()->nBlockAlign;
  }

  // Converts the first n bytes of the source block and writes the result.
  bool ConvertBlock(DWORD n) {
    plat::ACMSTREAMHEADER& h = FHeader;
    memset(&h, 0, sizeof h);
    h.cbStruct = sizeof h;
    h.pbSrc = FAcmSrcBuf.data();
    h.cbSrcLength = n;
    h.pbDst = FAcmDstBuf.data();
    h.cbDstLength = DWORD(FAcmDstBuf.size());
    if (plat::acmStreamPrepareHeader(FAcmStream, &h, 0) != plat::MMSYSERR_NOERROR) return false;
    bool ok = plat::acmStreamConvert(FAcmStream, &h, 0) == plat::MMSYSERR_NOERROR;
    if (ok) WriteWaveData(file_, FAcmDstBuf.data(), h.cbDstLengthUsed);
    // The unprepare call stands before "&& ok" so that it runs even when the conversion failed; a
    // prepared header must be released before its buffers are.
    ok = plat::acmStreamUnprepareHeader(FAcmStream, &h, 0) == plat::MMSYSERR_NOERROR && ok;
    FAcmFill = 0;
    return ok;
  }

  // The stream goes before the driver it was opened on. Null handles are skipped, so this may be
  // called at any stage of a partly completed Claim.
  void CloseConverter() {
    if (FAcmStream) plat::acmStreamClose(FAcmStream, 0);
    if (FAcmDriver) plat::acmDriverClose(FAcmDriver, 0);
    FAcmStream = nullptr;
    FAcmDriver = nullptr;
    FAcmSrcBuf.clear();
    FAcmDstBuf.clear();
    FAcmFill = 0;
  }

  std::vector<uint8_t> FAcmSource, FAcmDest;  // kAcmFormatBytes each once made
  // 0 until WaveFormatSet finds a driver; Claim fails while it is 0.
  plat::HACMDRIVERID FAcmDriverId = 0;
  plat::HACMDRIVER FAcmDriver = nullptr;
  plat::HACMSTREAM FAcmStream = nullptr;
  std::vector<uint8_t> FAcmSrcBuf, FAcmDstBuf;
  DWORD FAcmFill = 0;
  plat::ACMSTREAMHEADER FHeader{};
  int file_ = kNoFile;
  WavWriterState state_;
};

}  // namespace

std::unique_ptr<DestOutput> MakeConverterOutput(TAudioDxTrevane& owner) {
  return std::make_unique<ConverterOutput>(owner);
}

}  // namespace lectorin
