// The key reader on the headless keyboard: the code table, the flush, and the
// voice and sound keys wherever a key is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/keyboard.h"
#include "services/speech.h"
#include "support/in_process.h"

namespace {

class Keys : public InProcessGameTest {
  protected:
    // Every code get_key(0) returns until the script is used up.
    std::vector<int> read_all() {
        std::vector<int> codes;
        run_to_end([&] {
            for (;;) codes.push_back(get_key(0));
        });
        return codes;
    }
};

TEST_F(Keys, CodeTable) {
    start(
        "y\nY\nn\nN\nSpace\nHome\nEsc\nEnter\nBackspace\n"
        "F1\nF2\nF3\nF4\nF5\nF6\nF7\nF8\nF9\nF10\n"
        "Left\nRight\nUp\nDown\n0\n9\na\nz\nA\nZ\n~\nDel\n");
    std::vector<int> want = {89,  57,  78,  46,  0,   0,   200, 215, 216, 201, 202,
                             203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213,
                             214, 16,  25,  65,  90,  33,  58,  94,  0};
    EXPECT_EQ(read_all(), want);
    // The trace has every code the reader returned.
    std::vector<int> traced;
    for (const trace_event &e : trace("key")) traced.push_back(int(e.num("code")));
    EXPECT_EQ(traced, want);
}

TEST_F(Keys, GetKeyWithFlushIgnoresAKeyTypedBefore) {
    struct row {
        uint8_t flush_first;
        int second;
    };
    for (row r : {row{1, 67}, row{0, 66}}) {
        headless_reset();
        headless_set_in_process(true);
        start("a\n+b\nc\n");
        EXPECT_EQ(get_key(0), 65);
        EXPECT_EQ(get_key(r.flush_first), r.second) << "flush_first " << int(r.flush_first);
    }
}

TEST_F(Keys, KeyWaitingDoesNotTakeTheKey) {
    start("x\n");
    EXPECT_EQ(key_waiting(), 255);
    EXPECT_EQ(key_waiting(), 255);
    EXPECT_EQ(get_key(0), 88);
    headless_exit e = run_to_end([] { key_waiting(); });
    EXPECT_EQ(e.reason, "script");
}

// F10 and F9 typed ahead and met by a flush: both act and speak, the flush
// eats their codes, and the next key is read as usual.
TEST_F(Keys, VoiceAndSoundKeysActInsideAFlush) {
    start("a\n+F10\n+F9\nz\n", {"--speech"});
    find_speech_driver();
    voice_on = 1;
    speaker_port_saved = plat_port61_read();
    ASSERT_EQ(speech_present, 1);
    EXPECT_EQ(get_key(0), 65);
    flush_keys();
    EXPECT_EQ(sound_on, 0);
    EXPECT_EQ(voice_on, 0);
    EXPECT_EQ(get_key(0), 90);
    run_to_end([] { plat_exit(0); });
    std::vector<std::string> spoken;
    for (const trace_event &e : trace("speak")) spoken.push_back(e.str("s"));
    std::vector<std::string> want = {"Sound effects", " function now ", " D activated.",
                                     "voice",         " function now ", " D activated."};
    EXPECT_EQ(spoken, want);
    std::vector<int> codes;
    for (const trace_event &e : trace("key")) codes.push_back(int(e.num("code")));
    EXPECT_EQ(codes, (std::vector<int>{65, 210, 209, 90}));
}

// Switching back on: the words come after the switch, so the voice announces
// its own return; switching the voice off with no synthesizer is silent.
TEST_F(Keys, VoiceAndSoundKeysBothWays) {
    start("F9\nF9\nF10\nF10\n", {"--speech"});
    find_speech_driver();
    voice_on = 1;
    speaker_port_saved = plat_port61_read();
    EXPECT_EQ(get_key(0), 209);
    EXPECT_EQ(voice_on, 0);
    EXPECT_EQ(get_key(0), 209);
    EXPECT_EQ(voice_on, 1);
    EXPECT_EQ(get_key(0), 210);
    EXPECT_EQ(sound_on, 0);
    EXPECT_EQ(get_key(0), 210);
    EXPECT_EQ(sound_on, 1);
    run_to_end([] { plat_exit(0); });
    std::vector<std::string> spoken;
    for (const trace_event &e : trace("speak")) spoken.push_back(e.str("s"));
    std::vector<std::string> want = {
        "voice",         " function now ", " D activated.",  // off: said before the switch
        "voice",         " function now ", " activated.",    // on: said after it
        "Sound effects", " function now ", " D activated.",
        "Sound effects", " function now ", " activated."};
    EXPECT_EQ(spoken, want);
}

TEST_F(Keys, VoiceKeyWithoutSynthesizerIsSilent) {
    start("F9\n");
    find_speech_driver();
    voice_on = 1;
    EXPECT_EQ(speech_present, 0);
    EXPECT_EQ(get_key(0), 209);
    EXPECT_EQ(voice_on, 0);
    run_to_end([] { plat_exit(0); });
    EXPECT_TRUE(trace("speak").empty());
}

}  // namespace
