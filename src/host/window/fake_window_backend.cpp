/*
 * Holds the events a test injects and hands them out at the next poll, after letting focus or
 * input events be struck from the queue first. UseFakeWindowBackend clears the window state,
 * installs a new instance and keeps a plain pointer to it for the test.
 */
#include "host/window/fake_window_backend.h"

#include <algorithm>

namespace host {

bool FakeWindowBackend::CreateNative(const std::string& t, int w, int h) {
    // A second window is refused until DestroyNative clears the flag; a refusal leaves the
    // recorded title and size as they were.
    if (failCreate || created) return false;
    created = true;
    title = t;
    width = w;
    height = h;
    return true;
}

void FakeWindowBackend::Poll(std::vector<NativeEvent>& out) {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
}

void FakeWindowBackend::DropPendingFocusEvents() {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const NativeEvent& e) {
                                     return e.type == NativeEvent::FocusGained || e.type == NativeEvent::FocusLost;
                                 }),
                  pending.end());
}

void FakeWindowBackend::DropPendingInput() {
    // Mouse moves, focus changes and exposures stay, in their order; a close request counts as
    // input and goes.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const NativeEvent& e) {
                                     return e.type == NativeEvent::ButtonDown || e.type == NativeEvent::ButtonUp ||
                                            e.type == NativeEvent::Wheel || e.type == NativeEvent::KeyDown ||
                                            e.type == NativeEvent::KeyUp || e.type == NativeEvent::CloseRequest;
                                 }),
                  pending.end());
}

FakeWindowBackend* UseFakeWindowBackend() {
    ResetWindowStateForTest();
    auto fake = std::make_unique<FakeWindowBackend>();
    // The address is taken before the move gives the ownership away.
    FakeWindowBackend* p = fake.get();
    SetWindowBackend(std::move(fake));
    return p;
}

}  // namespace host
