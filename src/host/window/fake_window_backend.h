// A window backend for tests: no native window; it records what the layer
// asked of it and hands out the events a test injects.
#pragma once

#include <string>
#include <vector>

#include "host/window/window.h"

namespace host {

class FakeWindowBackend : public WindowBackend {
public:
    bool CreateNative(const std::string& title, int width, int height) override;
    void DestroyNative() override { created = false; }
    void* NativeHandle() override { return nullptr; }  // no SDL window behind it
    void SetTitle(const std::string& t) override { title = t; }
    void SetIcon(const uint32_t*, int w, int h) override { iconWidth = w, iconHeight = h; }
    void SetSize(int w, int h) override {
        width = w, height = h;
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void SetPosition(int px, int py) override {
        x = px, y = py;
        calls.push_back("place " + std::to_string(px) + "," + std::to_string(py));
    }
    void Show(bool s) override {
        shown = s;
        calls.push_back(s ? "show" : "hide");
    }
    void Minimize() override { ++minimized; }
    void Raise() override {
        ++raised;
        calls.push_back("raise");
    }
    void Capture(bool on) override { captured = on; }
    void WarpMouse(int cx, int cy, bool full, int bar) override {
        warps.push_back({cx, cy});
        warpModes.push_back({full, bar});
    }
    void SetTextInput(bool on) override { textInput = on; }
    void ScreenSize(int* w, int* h) override { *w = screenWidth, *h = screenHeight; }
    bool SetFullscreen(bool on) override {
        if (failFullscreen) return false;
        if (fullscreen != on) ++fullscreenSwitches;
        fullscreen = on;
        return true;
    }
    void Poll(std::vector<NativeEvent>& out) override;
    void DropPendingFocusEvents() override;
    void DropPendingInput() override;

    bool failCreate = false;
    bool failFullscreen = false;
    bool fullscreen = false;
    int fullscreenSwitches = 0;
    bool created = false;
    std::string title;
    int width = 0, height = 0, x = 0, y = 0;
    bool shown = false, captured = false, textInput = true;
    int minimized = 0, raised = 0, iconWidth = 0, iconHeight = 0;
    int screenWidth = 1280, screenHeight = 1024;
    std::vector<POINT> warps;  // client points
    struct WarpMode {
        bool fullscreen;
        int barHeight;
    };
    std::vector<WarpMode> warpModes;  // one per warp
    std::vector<NativeEvent> pending;  // handed out at the next poll
    std::vector<std::string> calls;    // sizes, places, shows, hides and raises in order
};

// Installs a fresh fake backend, forgets all window state and returns the fake.
FakeWindowBackend* UseFakeWindowBackend();

}  // namespace host
