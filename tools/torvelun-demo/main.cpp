// torvelun-demo: makes the demo game's files from its sources.
//   torvelun-demo stage DEMO_DIR STAGE_DIR
// DEMO_DIR holds script/ (scripts and tables as UTF-8 text), pictures.txt and
// sounds.txt (recipes). STAGE_DIR, new or empty, receives script/ (CP932,
// CR LF), pict/, bgm/, se/ and voice/: one folder per archive, ready for
// torvelun-arc pack.
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/codec/encoder.h"

#include "film.h"
#include "pictures.h"
#include "sounds.h"
#include "texts.h"

namespace {

constexpr char kUsage[] = "usage:\n  torvelun-demo stage DEMO_DIR STAGE_DIR\n";
constexpr const char* kFolders[] = {"script", "pict", "bgm", "se", "voice"};

int Fail(const std::string& message) {
    std::fprintf(stderr, "torvelun-demo: %s\n", message.c_str());
    return 1;
}

int Stage(const std::string& demoDir, const std::string& stageDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(demoDir, ec)) return Fail(demoDir + ": no such folder");
    // Packing takes every file of a folder, so a stale file from another build
    // would end up in an archive.
    if (fs::exists(stageDir, ec) && !(fs::is_directory(stageDir, ec) && fs::is_empty(stageDir, ec)))
        return Fail(stageDir + ": the stage folder must be new or empty");
    for (const char* folder : kFolders) {
        fs::create_directories(fs::path(stageDir) / folder, ec);
        if (ec) return Fail(stageDir + "/" + folder + ": cannot create the folder");
    }
    std::string error;
    int texts = 0, pictures = 0, sounds = 0;
    if (!demo::StageTexts(demoDir + "/script", stageDir + "/script", texts, error)) return Fail(error);
    if (!demo::MakePictures(demoDir + "/pictures.txt", stageDir + "/pict", pictures, error)) return Fail(error);
    if (!demo::MakeSounds(demoDir + "/sounds.txt", stageDir, sounds, error)) return Fail(error);
    // The opening movie: the town's old film of the storm night, at the window's
    // size as the game's movies are, with a low tone.
    fs::create_directories(fs::path(stageDir) / "movie", ec);
    const demo::Film film;
    if (!host::EncodeMovie(stageDir + "/movie/op.mkv", demo::Film::kWidth, demo::Film::kHeight, demo::Film::kFps,
                           demo::Film::kFrames, [&](int frame, std::span<uint32_t> pixels) { film.Draw(frame, pixels); },
                           220, error))
        return Fail(error);
    std::printf("staged %d texts, %d pictures, %d sounds and a movie in %s\n", texts, pictures, sounds, stageDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 4 || std::string(argv[1]) != "stage") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return Stage(argv[2], argv[3]);
}
