// The PC written once for every backend: what a backend's devices hear of
// the machine, and the game's switches reaching them through the seam.
#include "platform/common/pc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/game_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "services/keyboard.h"
#include "services/sound.h"

namespace {

// Writes down every call of the devices.
struct recording_devices final : pc_devices {
    std::vector<std::string> heard;
    void frame_changed() override { heard.push_back("frame"); }
    void palette_changed() override { heard.push_back("palette"); }
    void speaker_changed(bool gate, uint16_t divisor) override {
        heard.push_back("speaker " + std::to_string(gate) + " " + std::to_string(divisor));
    }
    void text_mode() override { heard.push_back("text mode"); }
    void break_handler_set() override { heard.push_back("break handler"); }
    void switches_changed(bool voice, bool sound) override {
        heard.push_back("switches " + std::to_string(voice) + " " + std::to_string(sound));
    }
};

class Pc : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        pc().devices = &devices;
    }
    void TearDown() override {
        pc().devices = nullptr;
        headless_reset();
        reset_game_state();
    }
    recording_devices devices;
};

void no_break() {}

TEST_F(Pc, DevicesHearOfTheSpeakerOnlyWhenItsGateOrDivisorChanges) {
    EXPECT_EQ(plat_port61_read(), PORT61_AT_START);
    plat_port61_write(0x30);  // as it was
    plat_port61_write(0x31);  // one gate bit: still silent
    plat_speaker_divisor(1000);
    plat_speaker_divisor(1000);
    plat_port61_write(0x33);
    plat_port61_write(0x33);
    plat_port61_write(0x32);
    EXPECT_EQ(devices.heard,
              (std::vector<std::string>{"speaker 0 1000", "speaker 1 1000", "speaker 0 1000"}));
    EXPECT_EQ(plat_port61_read(), 0x32);
}

TEST_F(Pc, PaletteFrameTextModeAndBreakHandlerReachTheDevices) {
    plat_set_palette(17, 0xFF);  // register 1, a 6-bit value
    EXPECT_EQ(plat_get_palette(1), 63);
    plat_frame()[5] = 9;
    plat_frame_changed();
    plat_set_break_handler(no_break);
    plat_text_mode();
    EXPECT_EQ(plat_get_palette(1), ADAPTER_PALETTE[1]);
    EXPECT_EQ(plat_get_palette(6), 20);
    EXPECT_EQ(plat_frame()[5], 0);
    EXPECT_EQ(devices.heard,
              (std::vector<std::string>{"palette", "frame", "break handler", "text mode"}));
    plat_set_break_handler(nullptr);
}

// F9 and F10 switch the voice and the sound; the devices hear each change.
TEST_F(Pc, TheGameReportsItsSwitchesAsTheyChange) {
    voice_on = 1;
    sound_on = 1;
    plat_switches(true, true);
    option_key(KEY_F10);
    option_key(KEY_F9);
    option_key(KEY_F10);
    EXPECT_EQ(devices.heard, (std::vector<std::string>{"switches 1 1", "switches 1 0",
                                                       "switches 0 0", "switches 0 1"}));
    EXPECT_FALSE(pc().voice_switch);
    EXPECT_TRUE(pc().sound_switch);
}

}  // namespace
