#include "host/window/message_box.h"

#include <cstdio>
#include <mutex>

#include "host/text/encoding.h"
#include "host/window/box_layout.h"
#include "host/window/box_window.h"
#include "host/window/window.h"

namespace host {
namespace {

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}
std::function<int(const MessageBoxCall&)>& Hook() {
    static std::function<int(const MessageBoxCall&)> f;
    return f;
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    MessageBoxCall call{owner, text ? text : "", caption ? caption : "", caption == nullptr, type};
    // The owner is disabled while the box is open, for a box a test answers too.
    const bool owned = owner && IsWindow(owner);
    struct OwnerDisabled {
        HWND owner;
        bool dropInput = true;
        explicit OwnerDisabled(HWND w) : owner(w) {
            if (owner) NoteOwnedBoxOpening(owner);
        }
        ~OwnerDisabled() {
            if (owner) NoteOwnedBoxClosed(owner, dropInput);
        }
    } disabled(owned ? owner : nullptr);
    // The hook runs outside the lock: a box asked for from inside another
    // box (a message dispatched meanwhile) must not wait for itself.
    std::function<int(const MessageBoxCall&)> hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    if (hook) return hook(call);
    const std::string shownCaption = call.nullCaption ? std::string("Error") : call.caption;
    // The box's own focus changes are not the player's.
    NoteOwnModalStarting();
    int answer = 0;
    std::string why;
    const bool shown = RunBoxWindow(owner, call.text, shownCaption, type, &answer, &why);
    NoteOwnModalEnded();
    if (shown) {
        disabled.dropInput = false;  // the box did, until it went
        return answer;
    }
    const std::string utfText = Cp932ToUtf8Lossy(call.text), utfCaption = Cp932ToUtf8Lossy(shownCaption);
    // Why no box could be shown: the line that carries the question says so.
    std::fprintf(stderr, "[%s] %s (no message box: %s)\n", utfCaption.c_str(), utfText.c_str(),
                 why.empty() ? "unknown error" : why.c_str());
    return BoxDismissAnswer(type);
}

void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

}  // namespace host
