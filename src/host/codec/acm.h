// The audio compression manager's calls, for what the system converts: MP3
// (0x55), IMA ADPCM (0x11), MS ADPCM (2), A-law (6) and µ-law (7) to 16-bit PCM
// of the same channels and rate, and PCM (1) passed through. A stream keeps its
// state between conversions, never writes past the destination length, keeps
// what did not fit for the next conversion, and finds MP3 frames itself.
#pragma once

#include <cstdint>

#include "host/audio/audio.h"

namespace host {

constexpr uint32_t kAcmOk = 0;
constexpr uint32_t kAcmErrNotPossible = 512;
constexpr uint32_t kAcmErrInvalParam = 11;
constexpr uint32_t kAcmErrInvalHandle = 5;
constexpr uint32_t kAcmFormatSuggestWFormatTag = 0x00010000;
constexpr uint32_t kAcmStreamOpenNonRealtime = 0x4;
constexpr uint32_t kAcmStreamSizeSource = 0;

struct AcmStreamHeader {
    uint32_t cbStruct = 84;
    uint32_t fdwStatus = 0;
    uintptr_t dwUser = 0;
    const uint8_t* pbSrc = nullptr;
    uint32_t cbSrcLength = 0;
    uint32_t cbSrcLengthUsed = 0;
    uintptr_t dwSrcUser = 0;
    uint8_t* pbDst = nullptr;
    uint32_t cbDstLength = 0;
    uint32_t cbDstLengthUsed = 0;
    uintptr_t dwDstUser = 0;
};

struct AcmStream;
using HACMSTREAM = AcmStream*;

// The source format with its extra bytes (cbSize of them) following it.
uint32_t AcmFormatSuggest(const WaveFormatEx* source, WaveFormatEx* dest, uint32_t destSize, uint32_t flags);
uint32_t AcmStreamOpen(HACMSTREAM* out, const WaveFormatEx* source, const WaveFormatEx* dest, uint32_t flags);
// An upper bound of the PCM bytes for srcBytes of a constant-rate source;
// fails past 32 bits.
uint32_t AcmStreamSize(HACMSTREAM stream, uint32_t srcBytes, uint32_t* dstBytes, uint32_t flags);
uint32_t AcmStreamPrepareHeader(HACMSTREAM stream, AcmStreamHeader* header, uint32_t flags);
uint32_t AcmStreamConvert(HACMSTREAM stream, AcmStreamHeader* header, uint32_t flags);
uint32_t AcmStreamUnprepareHeader(HACMSTREAM stream, AcmStreamHeader* header, uint32_t flags);
uint32_t AcmStreamClose(HACMSTREAM stream, uint32_t flags);

// The length of the MPEG audio frame whose 4-byte header is at p (layers I
// to III, MPEG-1, 2 and 2.5, the padding slot counted), or 0 for a header
// that is not one.
uint32_t MpegFrameLength(const uint8_t* p);

}  // namespace host
