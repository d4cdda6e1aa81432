// Leaves on a fixed seed: their kinds and pictures, frames and turning, fall
// and drawing, and what stopping frees.
#include "effects/leaf_effect.h"

#include "weather_fixture.h"

namespace {

using effecttest::kLeaf;
using effecttest::ReferenceRand;
using effecttest::Rgb;
using testsupport::Listed;

// Checks falling leaves both one at a time and as a running effect. Leaf builds a single particle
// at a chosen place, which a test updates and draws directly to examine its turning, speed, scale
// and masking. The effect object is started with a count and a kind, and its particle list,
// pictures and log are inspected. The random generator starts from a fixed seed, so expected
// values can be worked out with a reference generator, provided the numbers are drawn in the same
// order.
class Leaves : public ::testing::Test, public effecttest::WeatherFixture {
public:
    void SetUp() override {
        SetUpWeather();
        leaves.SetPictureArchive(&pictures);
        view = DefaultView();
    }
    void TearDown() override { TearDownWeather(); }

    std::unique_ptr<CFallingObject> Leaf(int index, const CVector3& position, float threshold = 0) {
        // The fixture has one picture, reloaded by each call and passed to the leaf by address, so
        // work with one leaf at a time.
        picture.Free();
        EXPECT_EQ(picture.Load(kLeafPictures[index].file, &pictures), 0);
        auto f = std::make_unique<CFallingObject>(back, &view, index, &wind, &picture, &mask, threshold, &worldX,
                                                  &worldY, &worldZ);
        // Replaces the random place drawn by the constructor; the frame, hold counter, spin and
        // angle stay random.
        f->SetPosition(position);
        return f;
    }

    CLeafEffect leaves;
    CMatrix4 view;
    CVector3 wind;
    CDirectDrawSurface picture;
};

TEST_F(Leaves, EachKindPicksAmongItsThreePicturesAndAnUnknownKindIsTheFirst) {
    struct Case {
        int kind, first;
        bool logged;
    } cases[] = {{0, 0, false}, {1, 3, false}, {2, 6, false}, {-1, 0, true}, {3, 0, true}};
    // Each kind owns three consecutive pictures, so kind 2 uses 6 to 8. Kinds -1 and 3 fall back
    // to kind 0 and are logged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        logs.clear();
        leaves.Start(120, back, c.kind, &mask, 0);
        EXPECT_EQ(leaves.GetKind(), c.first / 3);
        EXPECT_EQ(Logged("kind"), c.logged);
        bool seen[3] = {};
        for (CFallingObject* leaf : Particles<CFallingObject>(leaves.GetParticleList())) {
            const int v = leaf->GetPictureIndex() - c.first;
            // Stops the test before a wrong picture index could write outside seen.
            ASSERT_TRUE(v >= 0 && v < 3) << leaf->GetPictureIndex();
            seen[v] = true;
        }
        EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
        // The pictures of all the kinds are loaded, whichever kind was started.
        for (int i = 0; i < 9; ++i) EXPECT_TRUE(leaves.GetLeafPicture(i)->HasPixels()) << i;
        leaves.Stop();
    }
}

TEST_F(Leaves, ALeafDrawsItsNumbersThenSpawnsAsAFlake) {
    ReferenceRand r(effecttest::kWeatherSeed);
    CFallingObject leaf(back, &view, 4, &wind, &picture, &mask, 0, &worldX, &worldY, &worldZ);
    // The constructor draws one number before the frame, so it is discarded here. Each check below
    // takes the next number, which makes the order of these lines part of the test.
    r.Next();
    EXPECT_EQ(leaf.GetFrame(), r.Next() % 8);
    EXPECT_EQ(leaf.GetHoldCounter(), r.Next() % 3);
    EXPECT_EQ(leaf.GetSpin(), r.Next() % 10);
    EXPECT_EQ(leaf.GetAngle(), r.Next() & 0x3FF);
    EXPECT_FLOAT_EQ(leaf.GetPosition().x, r.Unit() * 5);
    EXPECT_FLOAT_EQ(leaf.GetPosition().y, 10 + r.Unit() * 5);
    EXPECT_FLOAT_EQ(leaf.GetPosition().z, r.Unit() * 5);
}

TEST_F(Leaves, ALeafTurnsEveryUpdateAndChangesFrameOnceItsHoldIsExceeded) {
    struct Case {
        int index, hold, frames;
    } cases[] = {{0, 500, 6}, {1, 50, 8}, {5, 50, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto leaf = Leaf(c.index, CVector3(0, 14, 0));
        const int frame = leaf->GetFrame(), held = leaf->GetHoldCounter(), angle = leaf->GetAngle();
        // The frame changes when the counter goes above the hold. With hold 500 and a counter
        // starting at 2, 498 updates reach 500 and change nothing; the 499th reaches 501.
        const int updates = c.hold + 1 - held;
        for (int i = 0; i < updates - 1; ++i) leaf->Update();
        EXPECT_EQ(leaf->GetFrame(), frame);
        leaf->Update();
        EXPECT_EQ(leaf->GetFrame(), (frame + 1) % c.frames);
        EXPECT_EQ(leaf->GetHoldCounter(), 0);
        // A full turn is 1024 steps, so the mask wraps the angle.
        EXPECT_EQ(leaf->GetAngle(), (angle + updates * leaf->GetSpin()) & 0x3FF);
    }
}

TEST_F(Leaves, LeavesFallWithHalfTheGravityOfSnow) {
    auto leaf = Leaf(0, CVector3(0, 0, 0));
    CDirectDrawSurface flakePicture;
    CSnowFlake flake(back, &view, &wind, &flakePicture, &mask, 0, &worldX, &worldY, &worldZ);
    flake.SetPosition(CVector3(0, 0, 0));
    leaf->Update();
    flake.Update();
    // One update from rest adds gravity and then damps by 0.97, giving -0.000582 for the leaf and
    // -0.001164 for the flake.
    EXPECT_FLOAT_EQ(leaf->GetVelocity().y, -0.0006f * 0.97f);
    EXPECT_FLOAT_EQ(flake.GetVelocity().y, -0.0012f * 0.97f);
}

TEST_F(Leaves, LeavesMoveEveryFrameWhateverTheInterval) {
    leaves.SetUpdateInterval(1000);
    leaves.Start(10, back, 0, &mask, 0);
    CFallingObject* first = Particles<CFallingObject>(leaves.GetParticleList()).front();
    const float y0 = first->GetPosition().y;
    // The clock stands still between these frames, so an interval of 1000 would hold the leaves
    // back if it applied to them.
    Frame();
    const float y1 = first->GetPosition().y;
    Frame();
    EXPECT_LT(y1, y0);
    EXPECT_LT(first->GetPosition().y, y1);
}

TEST_F(Leaves, ALeafTurnsAboutItsFrameCentreAndHonoursTheMask) {
    struct Case {
        float threshold;
        uint8_t maskValue;
        bool drawn;
    } cases[] = {{5, 255, true}, {0, 255, false}, {0, 0, true}};
    for (const Case& c : cases) {
        // Clears the leaf drawn by the case before, which would otherwise pass for this one's.
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        mask.Fill(c.maskValue);
        // On the axis at depth 4.01: (400, 300), scale 99, size 8.
        auto leaf = Leaf(0, CVector3(0, 0, 2), c.threshold);
        leaf->Update();
        ASSERT_EQ(leaf->GetScreenX(), 400);
        ASSERT_EQ(leaf->GetScreenY(), 300);
        leaf->Draw();
        // The centre lies 24 pixels right of and below the screen position. A mask of 255 hides
        // the leaf at threshold 0 but not at threshold 5.
        EXPECT_EQ(At(back, 424, 324) == kLeaf, c.drawn) << c.threshold;
        EXPECT_EQ(At(back, 400, 300), (Rgb{0, 0, 0})) << "an 8-pixel leaf stays near its centre";
    }
}

TEST_F(Leaves, ALeafAtTheLensCoversTheScreenWithoutOverflow) {
    // The speed after one update. Shifting the view by its opposite keeps the leaf on the axis,
    // and the depth offset leaves it almost at zero distance, where the scale has to stop at
    // INT32_MAX.
    const float fall = (0.0f - 0.0006f) * 0.97f;
    view = CMatrix4();
    view.m[3][1] = -fall;
    view.m[3][2] = -0.00999999f;
    auto leaf = Leaf(5, CVector3(0, 0, 0));
    leaf->Update();
    ASSERT_EQ(leaf->GetScale(), INT32_MAX);
    leaf->Draw();
    EXPECT_EQ(At(back, 0, 0), kLeaf);
    EXPECT_EQ(At(back, 799, 599), kLeaf);
}

TEST_F(Leaves, ACountOfZeroStopsTheLeavesAndFreesTheirPictures) {
    leaves.Start(120, back, 1, &mask, 0);
    // Raised by hand so that its clearing by the stop can be seen.
    app->SetEffectRunning(1);
    leaves.SetCount(0);
    EXPECT_EQ(leaves.IsRunning(), 0);
    EXPECT_EQ(CountTasks(leaves.GetParticleList()), 0);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(leaves.GetLeafPicture(i)->HasPixels()) << i;
    EXPECT_EQ(app->IsEffectRunning(), 0);
    // The count, pictures and flag change at once; the task list is checked after one more frame.
    Frame();
    EXPECT_FALSE(Listed(&leaves));
}

TEST_F(Leaves, AMissingLeafPictureIsLoggedAndItsLeavesDrawNothing) {
    CArchive empty;
    leaves.SetPictureArchive(&empty);
    leaves.Start(120, back, 0, &mask, 0);
    EXPECT_EQ(leaves.IsRunning(), 1);
    EXPECT_TRUE(Logged("sakura00.bmp"));
    EXPECT_TRUE(boxes.empty());
    // The effect still runs without its pictures, so the whole back buffer is compared to show
    // that five frames change no pixel.
    const testsupport::RawImage before = testsupport::Snapshot(*back);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(testsupport::FirstDifference(before, testsupport::Snapshot(*back)), "");
}

}  // namespace
