// The demo's opening movie: the town's old film of the lighthouse on the
// storm night, drawn frame by frame from shapes. A gale of snow blows in from
// the sea, the waves break on the cliff, and the light's beam sweeps round
// from the far sea over a small boat towards the camera and away over the
// keeper's house. The picture is toned and worn like a print run many times:
// sepia, grain, a flickering exposure, a weaving gate, dust and scratches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace demo {

class Film {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    static constexpr int kFps = 15;
    static constexpr int kFrames = 45;

    // Draws what stays still: the sky's clouds, the cliff, the tower and the
    // house.
    Film();

    // Frame n (0 to kFrames - 1) into kWidth × kHeight pixels of 0x00RRGGBB.
    void Draw(int frame, std::span<uint32_t> pixels) const;

private:
    // Wider than the frame, down to the horizon: the high clouds' shade and
    // how much of the moon's light they take, and the low clouds' cover.
    std::vector<float> m_cloudsFar, m_cloudsFarLit, m_cloudsNear;
    std::vector<float> m_moonGlow, m_moonDisc;  // the frame's width, down to the horizon
    std::vector<float> m_landLight, m_landCover, m_glassCover, m_vignette;  // kWidth × kHeight
    std::vector<float> m_noise;  // a tiling field for foam and haze
    std::vector<uint32_t> m_tone;  // exposure to sepia, 1024 steps
};

}  // namespace demo
