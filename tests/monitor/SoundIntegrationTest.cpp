/*
 * Checks how the sound code finds and starts a player program. The first test builds a search path
 * by hand and watches SoundPlayerCommand choose among aplay, paplay and pw-play as each one
 * appears. The second test links a fake player in as aplay and checks that PlaySoundBytes writes
 * the wave under the runtime root and hands the player its arguments.
 */
#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "monitor/AlarmSound.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;

// An executable file of the given name.
void MakeProgram(const fs::path& path) {
    // The file stays empty. Mode 0755 is what makes it count as a player, as the non-executable
    // pw-play further down shows.
    test::WriteFile(path, "");
    ::chmod(path.c_str(), 0755);
}

// The fake player has written its arguments (a generous bound for a loaded machine).
void WaitFor(const fs::path& file) {
    // The wait returns quietly after 20 s, so a player that never ran shows up as a failed
    // comparison below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(SoundPlayer, FirstPlayerInPreferenceOrderFromAbsoluteFolders) {
    test::TempDir folders;
    const fs::path first = folders / "first";
    const fs::path second = folders / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    // The relative entry and the empty entry between the two colons are part of the path, but only
    // the two absolute folders can supply a player.
    const std::string path = "relative:" + first.string() + "::" + second.string();

    EXPECT_EQ(SoundPlayerCommand("/s.wav", path), std::nullopt);
    MakeProgram(first / "aplay");
    EXPECT_EQ(SoundPlayerCommand("/s.wav", path),
              (std::vector<std::string>{(first / "aplay").string(), "-q", "/s.wav"}));
    // paplay in the later folder beats aplay in the earlier one, so player preference ranks above
    // folder order. Only aplay gets -q.
    MakeProgram(second / "paplay");
    EXPECT_EQ(SoundPlayerCommand("/s.wav", path), (std::vector<std::string>{(second / "paplay").string(), "/s.wav"}));
    MakeProgram(second / "pw-play");
    EXPECT_EQ(SoundPlayerCommand("/s.wav", path), (std::vector<std::string>{(second / "pw-play").string(), "/s.wav"}));

    // Not executable, a folder, or only in a relative folder: not a player.
    test::TempDir other;
    test::WriteFile(other / "pw-play", "");
    fs::create_directories(other / "paplay");
    EXPECT_EQ(SoundPlayerCommand("/s.wav", other.Path().string()), std::nullopt);
}

TEST(SoundPlayer, PlaysTheAlarmThroughThePlayerWithoutWaiting) {
    test::ScopedRuntimeRoot root;
    test::TempDir bin;
    fs::create_symlink(test::PeerProgram("FakeSoundPlayer"), bin / "aplay");
    const fs::path log = bin / "arguments.txt";
    test::ScopedEnv path("PATH", bin.Path().string());
    test::ScopedEnv logEnv("TESSEL_FAKE_PLAYER_LOG", log.string());

    const auto wave = SynthesizeAlarmWave();
    // Started comes back before the player has run, which is why the log is awaited below.
    ASSERT_EQ(PlaySoundBytes("Alarm", wave), SoundResult::Started);
    const fs::path file = root.Path() / "sound" / "Alarm.wav";
    const std::string written = test::ReadFile(file);
    EXPECT_EQ(written, std::string(wave.begin(), wave.end()));

    WaitFor(log);
    EXPECT_EQ(test::ReadFile(log), "-q\n" + file.string() + "\n");

    // A second play reuses the file; a missing file or no player plays nothing.
    fs::remove(log);
    EXPECT_EQ(PlaySoundBytes("Alarm", wave), SoundResult::Started);
    WaitFor(log);
    EXPECT_EQ(test::ReadFile(log), "-q\n" + file.string() + "\n");
    EXPECT_EQ(PlaySoundFile(bin / "missing.wav"), SoundResult::NoFile);
    // The file exists here, so the empty PATH alone causes NoPlayer.
    test::ScopedEnv noPlayers("PATH", "/nonexistent");
    EXPECT_EQ(PlaySoundFile(file), SoundResult::NoPlayer);
}

}  // namespace
}  // namespace tessel::platform
