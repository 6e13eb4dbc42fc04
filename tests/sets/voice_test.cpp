// The voice for a set's language: espeak-ng's voice for the tag, the most
// particular one it has, else the default voice with one line saying so.
#include <espeak-ng/speak_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/voice_language.h"

namespace {

TEST(VoiceNames, MostParticularFirst) {
    EXPECT_EQ(voice_names_for("pt-BR"), (std::vector<std::string>{"pt-br", "pt"}));
    EXPECT_EQ(voice_names_for("zh-Hans-CN"),
              (std::vector<std::string>{"zh-hans-cn", "zh-hans", "zh"}));
    EXPECT_EQ(voice_names_for("fr"), (std::vector<std::string>{"fr"}));
}

TEST(Voice, TheSetsLanguagePicksTheVoiceElseTheDefaultSaysSo) {
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) <= 0)
        GTEST_SKIP() << "espeak-ng's voice data is not installed";
    struct {
        const char *tag;
        const char *language;  // of the voice chosen (its first, without the priority byte)
        bool said;             // a line on standard error
    } cases[] = {
        {"", "en-us", false},  // no set: the default voice, as always
        {"en-US", "en-us", false}, {"fr-FR", "fr-fr", false},
        {"de-AT", "de", false},  // no Austrian voice: the German one
        {"pt-BR", "pt-br", false}, {"xx-YY", "en-us", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        sdl_backend_set_voice_language(c.tag);
        testing::internal::CaptureStderr();
        window_backend::choose_voice();
        std::string err = testing::internal::GetCapturedStderr();
        espeak_VOICE *v = espeak_GetCurrentVoice();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v->languages + 1), c.language);
        if (c.said) {
            EXPECT_EQ(err, std::string("quadrelle: espeak-ng has no voice for ") + c.tag +
                               ", the set's language; the default voice speaks\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
    espeak_Terminate();
}

}  // namespace
