// Seeds of the readers of whole files and network answers: "ai.json", the recent-projects
// list and the song-folder list as the program saves them (in a private home), the three chat
// services' answers as the loopback chat service gives them, and short sound files in every
// format the decoder reads, written by the framework's writers (MP3 by the program's own
// export, when the system's encoder is installed).
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzSeeds.h"

#include "app/Utf8Text.h"
#include "services/ai/AiConfig.h"
#include "services/project/Mp3.h"
#include "services/project/RecentProjects.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeShareService.h"
#include "ui/tracks/TrackScan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <string>

namespace jorv::fuzz {

namespace {

// A tone of `frames` frames.
juce::AudioBuffer<float> seedTone(int channels, int frames)
{
    juce::AudioBuffer<float> tone(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            tone.setSample(c, i, 0.5f * std::sin(0.0627f * static_cast<float>(i * (c + 1))));
    return tone;
}

// The tone written to `file` in `format`; false when the writer refuses these settings.
bool seedSound(juce::AudioFormat& format, const juce::File& file, int channels, int bits, int quality)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), 44100.0, static_cast<unsigned>(channels), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const juce::AudioBuffer<float> tone = seedTone(channels, 1200);
    return writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
}

void seedFile(const juce::File& folder, const char* target, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.loadFileAsData(bytes))
        seed(folder, target, file.getFileName().toRawUTF8(),
            std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}

} // namespace

void writeFileSeeds(const juce::File& folder)
{
    const juce::File home = privateHome();

    // "ai.json" with a provider, chosen models and the create option.
    {
        ui::AiConfig config;
        config.provider = ui::Provider::anthropic;
        config.avoid_repeats = true;
        config.setModel(ui::Job::producer, "claude-model-x");
        config.provider = ui::Provider::gemini;
        config.setModel(ui::Job::tagger, " gemini-model-y ");
        config.save();
        seedFile(folder, "ai_settings", ui::AiConfig::file());
        seedFile(folder, "json_read", ui::AiConfig::file());
    }

    // The recent-projects list after three projects, one of them twice.
    for (const char* path : {"/home/me/Music/A.jorv", "/home/me/Music/B set.jorv", "/home/me/Music/A.jorv",
             "/media/usb/m\xc3\xbcller.jorv"})
        ui::noteRecentProject(juce::File(juce::String::fromUTF8(path)));
    seedFile(folder, "recent_projects", ui::recentProjectsFile());

    // The song-folder list as the tracks view saves it.
    const juce::String songFolders = ui::tracks::folderListText(
        {juce::File("/home/me/Music/Songs"), juce::File(ui::fromUtf8("/media/Caf\xc3\xa9 Songs"))});
    seed(folder, "track_folders", "track-folders.txt", songFolders.replace("\n", "\r\n").toStdString());

    // The chat services' answers: a tagger's reply in each envelope, Claude's with a thinking
    // block first, and the services' error bodies.
    using test::FakeChatServer;
    using test::Wire;
    const std::string reply = "```json\n{\"1\":{\"k\":\"loop\",\"b\":124,\"key\":\"Am\",\"in\":\"keys/piano\"}}\n```";
    seed(folder, "chat_reply", "openai.json", FakeChatServer::success(Wire::openai, reply).body);
    seed(folder, "chat_reply", "anthropic.json", FakeChatServer::success(Wire::anthropic, reply).body);
    seed(folder, "chat_reply", "gemini.json", FakeChatServer::success(Wire::gemini, reply).body);
    seed(folder, "chat_reply", "thinking.json", FakeChatServer::anthropicWithThinking("plain text").body);
    seed(folder, "chat_reply", "error.json",
        FakeChatServer::error(Wire::openai, 401, "bad key", "invalid_api_key").body);
    seed(folder, "chat_reply", "nested.json", FakeChatServer::deeplyNested(80).body);

    // The share service's replies: a begin with its upload addresses, a finish, a delete,
    // refusals with and without a reason, and a deeply nested body.
    using test::FakeShareService;
    seed(folder, "share_reply", "begin.json",
        FakeShareService::json(200,
            "{\"work\":\"w1\",\"uploads\":[{\"name\":\"p0-c0.wav\",\"url\":\"https://files.example.org/u/w1/p0-c0.wav\"},"
            "{\"name\":\"p0-s0.mid\",\"url\":\"https://files.example.org/u/w1/p0-s0.mid\"}]}")
            .body);
    seed(folder, "share_reply", "finish.json", FakeShareService::json(200, "{\"url\":\"https://example.org/play?s=w1\"}").body);
    seed(folder, "share_reply", "delete.json", FakeShareService::json(200, "{\"deleted\":true}").body);
    seed(folder, "share_reply", "refusal.json", FakeShareService::refusal(403, "daily_limit", "limit 10").body);
    seed(folder, "share_reply", "bare-refusal.json", FakeShareService::refusal(429, "unavailable", "").body);
    seed(folder, "share_reply", "nested.json", FakeChatServer::deeplyNested(80).body);

    // Sound files.
    const juce::File sounds = home.getChildFile("sounds");
    sounds.createDirectory();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Sound {
        juce::AudioFormat& format;
        const char* name;
        int channels;
        int bits;
        int quality;
    };
    const Sound soundFiles[]
        = {{wav, "stereo16.wav", 2, 16, 0}, {wav, "mono24.wav", 1, 24, 0}, {wav, "take32f.wav", 2, 32, 0},
            {aiff, "stereo16.aiff", 2, 16, 0}, {flac, "mono16.flac", 1, 16, 0}, {ogg, "stereo.ogg", 2, 16, 0}};
    for (const Sound& s : soundFiles) {
        const juce::File file = sounds.getChildFile(s.name);
        if (seedSound(s.format, file, s.channels, s.bits, s.quality))
            seedFile(folder, "sample_decode", file);
        else
            std::fprintf(stderr, "fuzz seeds: no %s\n", s.name);
    }
    const juce::File mp3 = sounds.getChildFile("stereo.mp3");
    if (ui::mp3::encodeWav(sounds.getChildFile("stereo16.wav"), mp3, nullptr, nullptr).wasOk())
        seedFile(folder, "sample_decode", mp3);
}

} // namespace jorv::fuzz
