// A game system whose base folder is a fresh temporary folder, for the tests
// of the files it writes under sys\; no application is needed, but boxes and
// log lines are caught (BoxesAndLogs).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/game_system.h"
#include "host/system/system.h"
#include "host/window/message_box.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace testsupport {

class DataFixture : public ::testing::Test, public BoxesAndLogs {
protected:
    void SetUp() override {
        folder = temp.Path();
        system = MakeSystem();
    }

    std::unique_ptr<CGameSystem> MakeSystem() {
        auto s = std::make_unique<CGameSystem>();
        s->SetInstallFolder(folder.string() + "/");
        s->SetBaseFolder(1);
        return s;
    }
    std::filesystem::path SysFile(const char* name) const { return folder / "sys" / name; }
    std::vector<uint8_t> ReadFile(const std::filesystem::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::filesystem::path& p, const void* data, size_t size) const {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    static void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t v) {
        std::memcpy(bytes.data() + offset, &v, 4);
    }

    TempDir temp;
    std::filesystem::path folder;
    std::unique_ptr<CGameSystem> system;
};

}  // namespace testsupport
