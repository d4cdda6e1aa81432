// The interpreter's side of the script's sound commands: the channel records
// that saves keep, the voice names of the page, and the channel operations.
#include <cstring>

#include "game/game_system.h"
#include "game/script/script_text.h"
#include "platform/app/error_log.h"

namespace {

constexpr int32_t kStreaming = 2;  // the sound manager's create flag
constexpr int32_t kFirstVoiceChannel = 5;

bool IsFade(const std::string& word) { return EqualsWord(word, "FADE") || EqualsWord(word, "FADES"); }
// A negative time becomes 0; converted directly, -1 would turn into 4294967295 ms.
uint32_t Duration(int32_t ms) { return ms < 0 ? 0u : static_cast<uint32_t>(ms); }

}  // namespace

// Argument 0 names the channel for every op; argument 1 is the fade word for SndStop and the file
// otherwise. An op that is neither SndStop nor SndLoad is handled as a play.
LineResult CGameSystem::RunSoundCommand(InterpreterOp op, LineResult code, GameState& state) {
    using Op = InterpreterOp;
    const int32_t ch = FindChannel(Arg(0));
    if (ch < 0) {
        g_ErrorLog.Printf("%s: unknown channel", m_strCommand.c_str());
        return kLineFailed;
    }
    CSoundChannel& channel = m_Channels[ch];
    ChannelRecord& record = state.channels[ch];
    const std::string& file = Arg(1);

    if (op == Op::SndStop) {
        record.nLooping = 0;
        if (IsFade(Arg(1))) channel.StopFadeOut(0, Duration(EvalOperand(Arg(2))));
        else channel.Stop();
        return code;
    }

    // Saves replay the record's name, so it is never shortened.
    if (file.size() >= sizeof(ChannelRecord::szFile)) {
        g_ErrorLog.Printf("%s: file name of 32 bytes or more", m_strCommand.c_str());
        return kLineFailed;
    }
    if (op == Op::SndLoad) {
        channel.Stop();
        std::memset(record.szFile, 0, sizeof record.szFile);
        CopyToField(record.szFile, file);
        channel.Load(kStreaming, file);
        return code;
    }

    const int32_t loop = EqualsWord(Arg(2), "loop") ? 1 : 0;
    const bool fade = IsFade(Arg(4));
    const int32_t ms = fade ? EvalOperand(Arg(5)) : 0;
    // The name goes into the page before the skipping test, so a voice passed over while skipping
    // is still noted there; channel 5 fills slot 0. The channel and its record then stay
    // untouched.
    if (ch >= kFirstVoiceChannel) {
        const int32_t w = state.nCurrentWindow;
        if (w >= 0 && w < kWindowCount) {
            char(&voice)[32] = state.pages[w].szVoice[ch - kFirstVoiceChannel];
            std::memset(voice, 0, sizeof voice);
            CopyToField(voice, file);
        }
        if (IsSkipping()) return kLineFailed;
    }
    record.nLoop = loop;
    if (loop) record.nLooping = 1;
    // "BUF" plays again without naming a new file, so szFile keeps the name it had.
    if (EqualsWord(file, "BUF")) {
        channel.Replay(loop);
        return code;
    }
    // Cleared whole first, because CopyToField leaves the bytes after the terminator as they were.
    std::memset(record.szFile, 0, sizeof record.szFile);
    CopyToField(record.szFile, file);
    const bool playing = channel.GetBuffer()->IsPlaying();
    if (!fade) {
        if (playing) channel.Stop();
        channel.Play(kStreaming, file, loop);
    } else {
        if (playing) channel.StopKeepFade();
        channel.PlayFadeIn(kStreaming, file, loop, 0, Duration(ms));
    }
    return code;
}
