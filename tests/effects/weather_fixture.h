// The weather on an 800 x 600 back buffer in 8888 under a game application,
// with a fake clock, a seeded generator, a weather mask and an archive of
// the flake and leaf pictures; plus the generator's own formula, so tests
// can say which numbers a particle drew.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_fixture.h"
#include "effects/snow_effect.h"
#include "host/system/system.h"
#include "platform/draw/alpha_plane.h"
#include "platform/draw/display_task.h"
#include "platform/draw/lookup_tables.h"
#include "platform/files/archive.h"
#include "support/pictures.h"

namespace effecttest {

constexpr uint32_t kWeatherSeed = 7;

// The runtime's generator, for the numbers a seed gives.
class ReferenceRand {
public:
    explicit ReferenceRand(uint32_t seed) : m_s(seed) {}
    int Next() {
        m_s = m_s * 214013u + 2531011u;
        return static_cast<int>((m_s >> 16) & 0x7FFF);
    }
    // (r - 16383) x 16385 / 2^28.
    float Unit() { return static_cast<float>((Next() - 16383) * 16385 / 268435456.0); }

private:
    uint32_t m_s;
};

// Flakes are (40, 40, 40); leaves are red, a strip of their frames.
constexpr Rgb kFlake{40, 40, 40};
constexpr Rgb kLeaf{255, 0, 0};

class WeatherFixture : public EffectFixture {
public:
    void SetUpWeather(PixelFormat format = kPixelFormat8888) {
        SetUpEffects(format);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(g_LookupTables.Build(8, 8), 0);
        // The application's back buffer, made again in the format.
        back = app->GetDraw()->GetBackBuffer();
        back->Free();
        ASSERT_TRUE(testsupport::MakeSurface(*back, format, 800, 600));
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        back->ClearDirtyRect();
        ASSERT_EQ(mask.Create(800, 600), 0);
        mask.Fill(0);

        testsupport::PictureFiles files{{"yuki.bmp", testsupport::SolidBmp(4, 4, kFlake)}};
        const struct {
            const char* name;
            int w, h;
        } leaves[] = {{"sakura00.bmp", 288, 48},   {"sakura01.bmp", 384, 48},   {"sakura02.bmp", 384, 48},
                      {"midoriha00.bmp", 480, 64}, {"midoriha01.bmp", 640, 80}, {"midoriha02.bmp", 896, 48},
                      {"chaha00.bmp", 480, 64},    {"chaha01.bmp", 640, 80},    {"chaha02.bmp", 896, 48}};
        for (const auto& l : leaves) files.emplace_back(l.name, testsupport::SolidBmp(l.w, l.h, kLeaf));
        OpenPictures(files, &pictures);
        host::Srand(kWeatherSeed);
        logs.clear();
    }
    void TearDownWeather() { TearDownEffects(); }

    static int CountTasks(CTaskList* list) {
        int n = 0;
        for (CTask* t = list->GetHead()->m_pNext; t && t != list->GetTail(); t = t->m_pNext) ++n;
        return n;
    }
    template <class Particle>
    static std::vector<Particle*> Particles(CTaskList* list) {
        std::vector<Particle*> all;
        for (CTask* t = list->GetHead()->m_pNext; t && t != list->GetTail(); t = t->m_pNext)
            all.push_back(static_cast<Particle*>(t));
        return all;
    }
    // The view of the default camera, (0, 0, -2) looking along +z, by hand.
    static CMatrix4 DefaultView() {
        CMatrix4 v;
        v.m[3][2] = 2.0f;
        return v;
    }

    CArchive pictures;
    CDirectDrawSurface* back = nullptr;
    CAlphaPlane mask;
    float worldX = 10, worldY = 10, worldZ = 10;
};

}  // namespace effecttest
