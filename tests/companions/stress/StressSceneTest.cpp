// The scene rendered offscreen through the helper library, as Display3D.exe 1 renders it. This
// machine has no graphics processor: Mesa's software renderer draws it.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "SceneThread.h"
#include "StressScene.h"

namespace tessel::stress {
namespace {

Picture Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Picture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i) picture.rgba.insert(picture.rgba.end(), {r, g, b, 255});
    return picture;
}

struct FrameFacts {
    std::size_t colours = 0;  // distinct colours
    int magenta = 0;          // pixels where red and blue stand well above green
};

FrameFacts Look(const Picture& frame) {
    FrameFacts facts;
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        const int r = frame.rgba[i];
        const int g = frame.rgba[i + 1];
        const int b = frame.rgba[i + 2];
        colours.insert(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
        if (r > g + 40 && b > g + 40) ++facts.magenta;
    }
    facts.colours = colours.size();
    return facts;
}

class StressSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_library = StressLibrary::Open(TESSEL_PROGRAM_BUILD_DIR, error);
        ASSERT_TRUE(m_library) << error;
    }
    std::unique_ptr<StressLibrary> m_library;
};

TEST_F(StressSceneTest, RendersThePictureLitAndMoving) {
    std::string error;
    // A magenta "main window": the objects wearing it show magenta where they are lit.
    auto scene = StressScene::Create(*m_library, Solid(32, 24, 230, 20, 230), Solid(8, 8, 255, 255, 255), error);
    ASSERT_TRUE(scene) << error;
    EXPECT_FALSE(scene->Renderer().empty());

    Picture first;
    ASSERT_TRUE(scene->Render(160, 120, 0.0, first));
    ASSERT_EQ(first.rgba.size(), 160U * 120U * 4U);
    const FrameFacts facts = Look(first);
    EXPECT_GT(facts.colours, 50U) << "lighting gives many shades, not a flat frame";

    // Time turns the objects; a new size gives a frame of that size.
    Picture later;
    ASSERT_TRUE(scene->Render(160, 120, 1.5, later));
    EXPECT_NE(first.rgba, later.rgba);
    ASSERT_TRUE(scene->Render(64, 200, 1.5, later));
    EXPECT_EQ(later.width, 64);
    EXPECT_EQ(later.height, 200);
    EXPECT_EQ(later.rgba.size(), 64U * 200U * 4U);
}

TEST_F(StressSceneTest, TheMagentaComesFromThePicture) {
    // The tori are tinted in every hue, some of them magenta: a green picture must leave far fewer
    // magenta pixels than the magenta one, and no picture at all (plain grey) still renders.
    std::string error;
    auto green = StressScene::Create(*m_library, Solid(32, 24, 20, 230, 20), Picture{}, error);
    ASSERT_TRUE(green) << error;
    Picture greenFrame;
    ASSERT_TRUE(green->Render(160, 120, 0.0, greenFrame));
    green.reset();
    auto magenta = StressScene::Create(*m_library, Solid(32, 24, 230, 20, 230), Picture{}, error);
    ASSERT_TRUE(magenta) << error;
    Picture magentaFrame;
    ASSERT_TRUE(magenta->Render(160, 120, 0.0, magentaFrame));
    magenta.reset();
    EXPECT_GT(Look(magentaFrame).magenta, 3 * Look(greenFrame).magenta + 160 * 120 / 20);

    auto grey = StressScene::Create(*m_library, Picture{}, Picture{}, error);
    ASSERT_TRUE(grey) << error;
    Picture greyFrame;
    ASSERT_TRUE(grey->Render(120, 90, 0.0, greyFrame));
    EXPECT_GT(Look(greyFrame).colours, 20U);
}

TEST_F(StressSceneTest, ThreadRendersItsFramesAtTheAskedSizeThenIdles) {
    SceneThread thread(*m_library, Solid(8, 8, 230, 20, 230), Picture{}, 48, 36, 2);
    std::string error;
    ASSERT_TRUE(thread.Started(error)) << error;
    Picture frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (thread.Frames() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(thread.Frames(), 2);
    ASSERT_TRUE(thread.TakeFrame(frame));
    EXPECT_EQ(frame.rgba.size(), static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4);
    EXPECT_FALSE(thread.TakeFrame(frame)) << "a frame is taken once";
    EXPECT_FALSE(thread.Failed());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(thread.Frames(), 2) << "no frames beyond the limit";
    EXPECT_EQ(frame.width, 48);
    EXPECT_EQ(frame.height, 36);
}

}  // namespace
}  // namespace tessel::stress
