/*
 * Tests the alert chime from the decision to play it down to the decoding of its sound. A table
 * runs `ChimeSoundEngine` with a playback that records volumes and a probe that counts its
 * queries, so both the outcome and the questions asked are checked. The rest looks at the
 * compiled-in WAV itself: its header is parsed, then Qt Multimedia is asked to decode it. A plain
 * reference file, written with the same 44-byte layout, tells a machine that can't decode WAV from
 * a chime that is broken.
 */
#include "VelquinApp/Alerts/ChimeSoundEngine.h"

#include "Platform/Desktop/QtChimePlayback.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace velquin {
namespace {

class RecordingPlayback final : public ChimePlayback {
public:
    bool hasSound() const override { return loaded; }
    // Records even when `loaded` is false, so an engine that failed to ask `hasSound` first would
    // be caught by the volumes.
    void play(double volume) override { volumes.push_back(volume); }
    bool loaded = true;
    std::vector<double> volumes;
};

class CountingProbe final : public DoNotDisturbProbing {
public:
    // The comma counts the query and then returns the setting; the counter is mutable because the
    // probe's method is const.
    bool doNotDisturbEnabled() const override { return ++queries, enabled; }
    bool enabled = false;
    mutable int queries = 0;
};

struct ChimeCase {
    const char *name;
    bool soundEnabled;
    bool respectDND;
    bool doNotDisturb;
    bool chimeLoaded;
    bool plays;
    // How often the engine may ask the probe, checked apart from whether it plays.
    int probeQueries;
};

class ChimeDecisions : public testing::TestWithParam<ChimeCase> {};

TEST_P(ChimeDecisions, FollowTheSoundAndDoNotDisturbPreferences)
{
    const ChimeCase &c = GetParam();
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    settings.setSoundEnabled(c.soundEnabled);
    settings.setRespectDND(c.respectDND);
    auto playback = std::make_shared<RecordingPlayback>();
    playback->loaded = c.chimeLoaded;
    auto probe = std::make_shared<CountingProbe>();
    probe->enabled = c.doNotDisturb;
    ChimeSoundEngine engine(&settings, playback, probe);

    engine.play(0.35);
    // The list must match exactly, so a second play or a changed volume fails as well.
    EXPECT_EQ(playback->volumes, c.plays ? std::vector<double>{0.35} : std::vector<double>{});
    EXPECT_EQ(probe->queries, c.probeQueries);
}

// The query counts pin the order of the checks. With sound off, or with Do Not Disturb not
// respected, the probe is never asked, even though it would report true. Without a loaded chime it
// is still asked once, yet nothing plays.
INSTANTIATE_TEST_SUITE_P(Table, ChimeDecisions,
                         testing::Values(ChimeCase{"Plays", true, true, false, true, true, 1},
                                         ChimeCase{"SoundOffAsksNothing", false, true, true, true, false, 0},
                                         ChimeCase{"QuietDuringDoNotDisturb", true, true, true, true, false, 1},
                                         ChimeCase{"DoNotDisturbIgnoredOnRequest", true, false, true, true, true, 0},
                                         ChimeCase{"NoChimeIsSilent", true, true, false, false, false, 1}),
                         [](const testing::TestParamInfo<ChimeCase> &info) { return info.param.name; });

TEST(ChimeSoundEngine, MissingPartsAreSilentAndEveryAlertReusesTheOneChime)
{
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    // Neither a playback nor a probe: each question must answer false and playing must do nothing.
    ChimeSoundEngine silent(&settings, nullptr, nullptr);
    EXPECT_FALSE(silent.hasChime());
    EXPECT_FALSE(silent.doNotDisturbEnabled());
    silent.play(0.35);

    auto playback = std::make_shared<RecordingPlayback>();
    // A missing probe counts as Do Not Disturb being off, so both plays reach the one playback
    // under untouched settings.
    ChimeSoundEngine engine(&settings, playback, nullptr);
    engine.play(0.35);
    engine.play(0.35);
    EXPECT_EQ(playback->volumes, (std::vector<double>{0.35, 0.35}));
}

// The canonical 44-byte header of a PCM WAV file.
struct WaveHeader {
    bool riff = false;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 bitsPerSample = 0;
    quint32 dataBytes = 0;
};

WaveHeader parseWaveHeader(const QByteArray &bytes)
{
    WaveHeader header;
    // The reads below go up to byte 43, so shorter input returns the defaults, with `riff` false.
    if (bytes.size() < 44)
        return header;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // The fixed offsets hold only when "data" directly follows a 16-byte format chunk; a file with
    // another chunk in between leaves `riff` false.
    header.riff = bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt " && bytes.mid(36, 4) == "data";
    header.format = qFromLittleEndian<quint16>(data + 20);
    header.channels = qFromLittleEndian<quint16>(data + 22);
    header.sampleRate = qFromLittleEndian<quint32>(data + 24);
    header.bitsPerSample = qFromLittleEndian<quint16>(data + 34);
    header.dataBytes = qFromLittleEndian<quint32>(data + 40);
    return header;
}

TEST(ChimeResource, IsAShortPCMWaveCompiledIn)
{
    QFile file(QStringLiteral(":/velquin/soft-chime.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const WaveHeader header = parseWaveHeader(bytes);
    EXPECT_TRUE(header.riff);
    EXPECT_EQ(header.format, 1); // PCM
    EXPECT_EQ(header.channels, 1);
    EXPECT_EQ(header.sampleRate, 44100u);
    EXPECT_EQ(header.bitsPerSample, 16);
    // The samples must fill the rest of the file, with no chunk after them.
    EXPECT_EQ(header.dataBytes, static_cast<quint32>(bytes.size() - 44));
    // Mono 16-bit samples take 2 bytes each, so a second is 88200 bytes and the limits lie at
    // 17640 and 132300 bytes.
    const double seconds = header.dataBytes / (header.sampleRate * 2.0);
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 1.5);
}

// A tenth of a second of 8 kHz 16-bit mono silence: the plainest WAV there is.
QByteArray referenceWave()
{
    constexpr quint32 sampleRate = 8000;
    // A tenth of 8000 samples is 800, at 2 bytes each 1600 bytes.
    constexpr quint32 dataBytes = sampleRate / 10 * 2;
    // Zero is silence for signed 16-bit samples, so only the header needs writing.
    QByteArray bytes(44 + dataBytes, '\0');
    auto *data = reinterpret_cast<uchar *>(bytes.data());
    std::memcpy(data, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 + 1600 = 1636.
    qToLittleEndian<quint32>(36 + dataBytes, data + 4);
    std::memcpy(data + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, data + 16);
    qToLittleEndian<quint16>(1, data + 20); // PCM
    qToLittleEndian<quint16>(1, data + 22);
    qToLittleEndian<quint32>(sampleRate, data + 24);
    // Bytes per second, here 16000; the next field is the 2 bytes of one sample frame.
    qToLittleEndian<quint32>(sampleRate * 2, data + 28);
    qToLittleEndian<quint16>(2, data + 32);
    qToLittleEndian<quint16>(16, data + 34);
    std::memcpy(data + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, data + 40);
    return bytes;
}

// Decoding happens on Qt's side; wait for its verdict, bounded so a stuck backend still ends the test.
void awaitVerdict(const QtChimePlayback &playback)
{
    QSignalSpy statusChanges(playback.statusNotifier(), SIGNAL(statusChanged()));
    // A change that leaves the playback loading starts another wait; five seconds without a signal
    // end the loop.
    while (playback.isLoading() && statusChanges.wait(5000)) {
    }
}

TEST(ChimeResource, DecodesThroughQtMultimediaOrStaysSilent)
{
    // Whether this machine's Qt Multimedia decodes WAV at all, told by the plainest file there is.
    const test::TemporaryFolder folder;
    {
        // The inner block closes the file, so all of it is written before the reference playback
        // opens it.
        QFile file(QString::fromStdString(folder.file("reference.wav")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(referenceWave()), 44 + 1600);
    }
    QtChimePlayback reference(QUrl::fromLocalFile(QString::fromStdString(folder.file("reference.wav"))));
    awaitVerdict(reference);

    QtChimePlayback playback;
    awaitVerdict(playback);
    // The chime is held to decoding only where the reference decodes too.
    if (reference.isReady()) {
        EXPECT_TRUE(playback.isReady()) << "a WAV this machine decodes, but not the chime";
        EXPECT_TRUE(playback.hasSound());
    } else if (!playback.isReady() && !playback.isLoading()) {
        // Nothing here decodes WAV: the chime says it has no sound.
        EXPECT_FALSE(playback.hasSound());
    }
    // Without an audio device, or without a backend, this is heard nowhere; it must neither fail
    // nor block.
    playback.play(0.35);

    // There is no wait here: a sound that can't be found must report none at once, whether loading
    // has failed yet or not.
    QtChimePlayback missing(QUrl(QStringLiteral("qrc:/velquin/no-such-chime.wav")));
    EXPECT_FALSE(missing.hasSound());
    missing.play(0.35);
}

} // namespace
} // namespace velquin
