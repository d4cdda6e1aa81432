#include "host/window/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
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
        explicit OwnerDisabled(HWND w) : owner(w) {
            if (owner) NoteOwnedBoxOpening(owner);
        }
        ~OwnerDisabled() {
            if (owner) NoteOwnedBoxClosed(owner);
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
    const bool okCancel = (type & 0x0F) == MB_OKCANCEL;
    std::string utfText = Cp932ToUtf8Lossy(call.text);
    std::string utfCaption = call.nullCaption ? std::string("Error") : Cp932ToUtf8Lossy(call.caption);

    SDL_MessageBoxButtonData buttons[2];
    int n = 0;
    buttons[n++] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                                (okCancel ? 0u : static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT)),
                                            IDOK, "OK"};
    if (okCancel)
        buttons[n++] = SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL,
                                                "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"};
    Uint32 flags = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                 : (type & 0xF0) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = owner ? static_cast<SDL_Window*>(WindowNativeHandle(owner)) : nullptr;
    data.title = utfCaption.c_str();
    data.message = utfText.c_str();
    data.numbuttons = n;
    data.buttons = buttons;
    // SDL shows a box without an owner before its video start as well: the
    // boxes that come before the main window (no install information, the
    // launcher running) are seen too.
    NoteOwnModalStarting();
    int pressed = -1;
    int r = SDL_ShowMessageBox(&data, &pressed);
    NoteOwnModalEnded();
    if (r == 0) return pressed == IDOK ? IDOK : IDCANCEL;
    // Why no box could be shown (no display, or SDL's X11 box without the X
    // core fonts it needs): the line that carries the question says so.
    const char* why = SDL_GetError();
    const std::string noBox = std::string(" (no message box: ") + (why && *why ? why : "unknown error") + ")";
    std::fprintf(stderr, "[%s] %s%s\n", utfCaption.c_str(), utfText.c_str(), noBox.c_str());
    return okCancel ? IDCANCEL : IDOK;
}

void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

}  // namespace host
