// The sound layer on the loopback device: what the rendered samples show of playing, pausing,
// looping, fading and gains, and how the layer reports ends, loops and offsets.
#include "AlTestSupport.h"

#include "platform/AlSoundException.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <OgreException.h>

#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

using namespace tolva;
using tolva::test::soundFile;

namespace {

// Plays sounds on a loopback manager and measures them through mEars. Members are built in
// declaration order: the log capture first so the manager's lines are caught, then the manager,
// then the listening helper that refers to it; they are destroyed in reverse.
class SoundLayer : public ::testing::Test {
protected:
    al::Sound* make(const std::string& file = "tone-mono-1s", bool loop = false, bool stream = false)
    {
        // Sounds are made relative to the listener, so they are heard at full level, ToneLevel,
        // wherever they are; tests that place a sound switch this off.
        al::Sound* sound = mManager->createSound("test", soundFile(file), loop, stream);
        sound->setRelativeToListener(true);
        return sound;
    }

    tolva::test::LogCapture mLog;
    std::unique_ptr<al::SoundManager> mManager = al::SoundManager::createLoopback();
    tolva::test::LoopbackListening mEars{*mManager};
};

/// Records the layer's calls to a listener.
class RecordingListener : public al::Sound::Listener {
public:
    void soundStopped(al::Sound*) override { calls.push_back("stopped"); }
    void soundLooped(al::Sound*) override { calls.push_back("looped"); }
    void soundAtOffset(al::Sound*, float offset, float position) override
    {
        // std::to_string prints six decimals and the first four characters keep two of them, so
        // 0.1f is recorded as "offset 0.10".
        calls.push_back("offset " + std::to_string(offset).substr(0, 4));
        // The layer reports an offset once playback has reached or passed it.
        EXPECT_GE(position, offset);
    }
    std::vector<std::string> calls;
};

const float ToneLevel = 0.212f; // a 0.5 sine at full gain, centred on two channels

/// The Ogg data with the granule position of its last page set to `granule` (the length in
/// samples a player reads from the file), the page's checksum made right again.
std::string withStatedLength(std::string ogg, std::uint64_t granule)
{
    // The last page is found by its capture pattern, the last "OggS" in the data.
    const size_t page = ogg.rfind("OggS");
    // Byte 26 of an Ogg page header counts the lacing values in the segment table that follows;
    // the page is the 27-byte header, that table and a body as long as the values add up to, so
    // values 255, 255 and 10 give 27 + 3 + 520 = 550 bytes.
    const size_t segments = static_cast<unsigned char>(ogg[page + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) {
        size += static_cast<unsigned char>(ogg[page + 27 + i]);
    }
    for (int i = 0; i < 8; ++i) {
        // The granule position sits at bytes 6 to 13, least significant byte first.
        ogg[page + 6 + i] = static_cast<char>(granule >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) {
        // The checksum is computed with its own field zeroed, so those four bytes are cleared
        // first.
        ogg[page + 22 + i] = 0;
    }
    // Ogg's CRC-32: polynomial 0x04c11db7, fed most significant bit first, starting at zero and
    // with no final inversion, over the whole page.
    std::uint32_t crc = 0;
    for (size_t i = page; i < page + size; ++i) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(ogg[i])) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
    }
    for (int i = 0; i < 4; ++i) {
        // The result is stored least significant byte first in the field cleared above.
        ogg[page + 22 + i] = static_cast<char>(crc >> (8 * i));
    }
    return ogg;
}

} // namespace

TEST_F(SoundLayer, PlayingPausingAndFinishingShowInTheSamples)
{
    al::Sound* sound = make();
    int finished = 0;
    sound->setFinishedHandler([&](al::Sound* which) {
        EXPECT_EQ(sound, which);
        ++finished;
    });
    EXPECT_TRUE(sound->isInitial());
    EXPECT_NEAR(0.0f, mEars.level(0.1f), 1e-6f);

    ASSERT_TRUE(sound->play());
    EXPECT_NEAR(ToneLevel, mEars.level(0.4f), 0.01f);
    EXPECT_TRUE(sound->pause());
    EXPECT_EQ(0.0f, mEars.level(0.3f)) << "a paused sound is silent";
    // The 0.4 s listened to before the pause.
    EXPECT_NEAR(0.4f, sound->getSecondOffset(), 0.01f);
    // One source stays taken while paused; the check at the end shows all of them free once the
    // sound has finished.
    EXPECT_EQ(mManager->getSourceCount() - 1, mManager->getFreeSourceCount()) << "a paused sound keeps its source";

    ASSERT_TRUE(sound->play());
    // Levels are taken in 0.1 s steps over 0.8 s; the 1 s tone had 0.6 s left, so the last steps
    // are silent.
    const std::vector<float> levels = mEars.listen(0.8f, 0.1f);
    EXPECT_NEAR(ToneLevel, levels[0], 0.01f) << "playing resumes where it paused";
    EXPECT_EQ(0.0f, levels.back()) << "the tone ends 0.6 s after resuming";
    EXPECT_TRUE(sound->isStopped());
    // The end of the tone calls the finished handler once and gives the source back.
    EXPECT_EQ(1, finished);
    EXPECT_EQ(mManager->getSourceCount(), mManager->getFreeSourceCount());
}

TEST_F(SoundLayer, GainsCategoryScaleAndMinimumGainCompose)
{
    struct Case {
        // The cases show the level following max(gain, minimum gain) times scale: gain 0 with
        // minimum 0.2 and scale 1 gives ToneLevel / 5, while scale 0 silences it.
        float gain, scale, minGain, level;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, ToneLevel},
        {0.5f, 1.0f, 0.0f, ToneLevel / 2},
        {1.0f, 0.25f, 0.0f, ToneLevel / 4},
        // A muted category silences a sound whose minimum gain is above zero.
        {0.0f, 0.0f, 0.2f, 0.0f},
        {0.0f, 1.0f, 0.2f, ToneLevel / 5},
    };
    al::Sound* sound = make("tone-mono-1s", true);
    sound->play();
    for (const Case& c : cases) {
        sound->setGain(c.gain);
        sound->setGainScale(c.scale);
        sound->setMinGain(c.minGain);
        // Only the last 0.1 s step of the 0.2 s is checked, after the change has reached the mix.
        const std::vector<float> levels = mEars.listen(0.2f, 0.1f);
        EXPECT_NEAR(c.level, levels.back(), 0.005f) << c.gain << " " << c.scale << " " << c.minGain;
    }
}

TEST_F(SoundLayer, LoopsAreReportedToHandlerAndListenersAndWatchedOffsetsOncePerPass)
{
    // The same checks run for a sound loaded whole and for a streamed one.
    for (bool stream : {false, true}) {
        al::Sound* sound = make("tone-mono-short", true, stream);
        RecordingListener listener;
        // The short tone lasts 0.25 s, so in 0.4 s the watched offsets come at 0.1 and 0.2, the
        // loop at 0.25 and 0.1 again at 0.35; 0.2 of the second pass would only come at 0.45.
        listener.getWatchedOffsets() = {0.1f, 0.2f};
        sound->addListener(&listener);
        int loops = 0;
        sound->setLoopHandler([&](al::Sound*) { ++loops; });
        sound->play();
        mEars.listen(0.4f);
        EXPECT_EQ(1, loops) << "stream " << stream;
        EXPECT_EQ((std::vector<std::string>{"offset 0.10", "offset 0.20", "looped", "offset 0.10"}), listener.calls)
            << "stream " << stream;
        EXPECT_TRUE(sound->isPlaying());
        EXPECT_NEAR(0.4f - 0.25f, sound->getSecondOffset(), 0.03f);
        // Destroyed at the end of each pass, so only one sound plays at a time.
        mManager->destroySound(sound);
    }
}

TEST_F(SoundLayer, FadesRampTheGainAndAFadeOutEndsInSilentStop)
{
    al::Sound* sound = make("tone-mono-long");
    ASSERT_TRUE(sound->isStreaming()) << "a file longer than the threshold is streamed";
    int finished = 0;
    sound->setFinishedHandler([&](al::Sound*) { ++finished; });

    ASSERT_TRUE(sound->fadeIn(0.5f));
    // Over the 0.5 s fade each of the first five 0.1 s steps is louder than the one before by more
    // than 0.02, and the step after the fade is at full level.
    const std::vector<float> in = mEars.listen(0.6f, 0.1f);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_GT(in[i], in[i - 1] + 0.02f) << "fading in, step " << i;
    }
    EXPECT_NEAR(ToneLevel, in.back(), 0.01f);
    EXPECT_FALSE(sound->isFading());

    ASSERT_TRUE(sound->fadeOut(0.5f));
    const std::vector<float> out = mEars.listen(0.8f, 0.1f);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_LT(out[i], out[i - 1] - 0.02f) << "fading out, step " << i;
    }
    // The fade-out ramps down in the same way and leaves the sound stopped and silent, without a
    // finished call.
    EXPECT_EQ(0.0f, out.back());
    EXPECT_TRUE(sound->isStopped());
    EXPECT_EQ(0, finished) << "a fade-out is not the end of the sound";
}

TEST_F(SoundLayer, SoundsFollowTheirNodeAndRelativeSoundsStayAtTheListener)
{
    // An Ogre root with no plugin, config or log file, only there to own scene nodes.
    Ogre::Root root("", "", "");
    Ogre::SceneManager* scene = root.createSceneManager();
    Ogre::SceneNode* soundNode = scene->getRootSceneNode()->createChildSceneNode();
    Ogre::SceneNode* listenerNode = scene->getRootSceneNode()->createChildSceneNode();
    listenerNode->attachObject(mManager->getListener());
    al::Sound* positioned = make("tone-mono-1s", true);
    positioned->setRelativeToListener(false);
    soundNode->attachObject(positioned);
    positioned->play();

    mEars.listen(0.1f);
    // Sound and listener are both at the origin, so the tone is at full level.
    EXPECT_NEAR(ToneLevel, mEars.level(0.1f), 0.01f);
    soundNode->setPosition(0, 0, -8);
    mEars.listen(0.1f);
    EXPECT_NEAR(ToneLevel / 8, mEars.level(0.1f), 0.01f) << "inverse distance: an eighth at 8 m";
    listenerNode->setPosition(0, 0, -6);
    mEars.listen(0.1f);
    // With the listener at -6 and the sound at -8 they are 2 m apart, so the level is half.
    EXPECT_NEAR(ToneLevel / 2, mEars.level(0.1f), 0.01f) << "the listener follows its node";

    positioned->setRelativeToListener(true);
    listenerNode->setPosition(0, 0, 100);
    mEars.listen(0.1f);
    EXPECT_NEAR(ToneLevel, mEars.level(0.1f), 0.01f) << "a relative sound stays at the listener";
    // Detached before the root, which owns the nodes, is destroyed at the end of the scope.
    soundNode->detachObject(positioned);
    listenerNode->detachObject(mManager->getListener());
}

TEST_F(SoundLayer, AStereoSoundOnANodeIsPlacedThereAndARelativeOneKeepsItsTwoChannels)
{
    Ogre::Root root("", "", "");
    Ogre::SceneNode* node = root.createSceneManager()->getRootSceneNode()->createChildSceneNode();
    // The tone is on the file's left channel only. The listener stands at the origin facing -z.
    const auto hear = [&](const std::string& file, bool relative, const Ogre::Vector3& place) {
        // Each call places a fresh sound of the file at place, listens 0.1 s for it to settle,
        // then returns the levels of the left and right channels over 0.2 s.
        al::Sound* sound = mManager->createSound("s", soundFile(file), true);
        node->setPosition(place);
        // Brings the node's derived place up to date, so the sound attached next is placed at
        // once.
        node->_update(true, false);
        node->attachObject(sound);
        sound->setRelativeToListener(relative);
        sound->play();
        mEars.listen(0.1f);
        const std::pair<float, float> sides = mEars.sides(0.2f);
        node->detachObject(sound);
        mManager->destroySound(sound);
        return sides;
    };
    struct Row {
        const char* what;
        bool relative;
        Ogre::Vector3 place;
        float leftShare;  // of the level of both channels
        float byDistance; // the level against that 1 m away in the same direction
    } rows[] = {
        {"to the right", false, {4, 0, 0}, 0.0f, 1 / 4.0f},
        {"to the left", false, {-4, 0, 0}, 1.0f, 1 / 4.0f},
        {"ahead", false, {0, 0, -8}, 0.5f, 1 / 8.0f},
        // Heard as recorded wherever its node is: the right channel stays silent.
        {"relative", true, {4, 0, 0}, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        const auto [left, right] = hear("tone-left-stereo-1s", row.relative, row.place);
        // The same sound 1 m away in the same direction; dividing by it leaves only the effect of
        // distance, such as a quarter at 4 m.
        const auto [nearLeft, nearRight] = hear("tone-left-stereo-1s", row.relative, row.place.normalisedCopy());
        // Guards the divisions below against a silent pair.
        ASSERT_GT(left + right, 0.001f) << row.what;
        EXPECT_NEAR(row.leftShare, left / (left + right), 0.05f) << row.what << ": " << left << " " << right;
        EXPECT_NEAR(row.byDistance, (left + right) / (nearLeft + nearRight), 0.1f * row.byDistance) << row.what;
    }

    // Where OpenAL cannot place stereo sounds, one line says so for each stereo file placed.
    mManager->ignoreSpatializeForTesting();
    hear("tone-left-stereo-1s", false, {4, 0, 0});
    hear("tone-left-stereo-1s", false, {0, 0, -4});
    // Of the four sounds, two are the stereo file placed in the world, one is relative and one is
    // mono; a single warning in all names the file once, not once per sound.
    hear("tone-left-stereo-1s", true, {0, 0, -4});
    hear("tone-mono-1s", false, {0, 0, -4});
    const std::vector<std::string> lines = mLog.getLines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("cannot place") != std::string::npos;
    }));
    EXPECT_TRUE(mLog.contains("Warning: Sound file '" + soundFile("tone-left-stereo-1s")
        + "' is stereo and OpenAL cannot place it; it plays unpanned and at full level wherever it is."));
}

TEST_F(SoundLayer, PlaysAnEmptyPoolRefusesAreWarnedAboutOncePerUpdateWithTheirCount)
{
    mManager.reset(); // one manager at a time
    // A pool of two sources for six sounds of the same file.
    auto small = al::SoundManager::createLoopback(44100, 2);
    al::Sound* sounds[6];
    for (al::Sound*& sound : sounds) {
        sound = small->createSound("s", soundFile("tone-mono-1s"));
    }
    // The lines of the pool warning logged so far, oldest first.
    const auto warnings = [&] {
        std::vector<std::string> found;
        for (const std::string& line : mLog.getLines()) {
            if (line.find("Every sound source is in use") != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    };
    struct Update {
        std::vector<int> plays; // sounds asked to play before the update
        bool stopFirst;         // the first sound stops and gives its source back
        const char* warning;    // the one new line, or none
    } updates[] = {
        {{0, 1, 2, 3, 4, 5}, false, "4 sounds could not play"},
        {{2, 3, 4, 5, 2}, false, nullptr}, // counted already, until they play
        {{}, false, nullptr},
        {{2}, true, nullptr}, // plays on the freed source
        {{2, 0, 3}, true, "1 sound could not play"},
    };
    size_t seen = 0;
    // Six plays on two sources leave four refused and warned about; asking those four again adds
    // nothing, as they stay counted until they play; stopping sound 0 lets 2 play; in the last
    // update 0, stopped again, is newly refused while 3 is still counted from before, so one sound
    // is reported.
    for (const Update& update : updates) {
        if (update.stopFirst) {
            sounds[0]->stop();
        }
        for (int index : update.plays) {
            sounds[index]->play();
        }
        // Refusals are only gathered at play; the warning waits for the update.
        EXPECT_EQ(seen, warnings().size()) << "nothing before the update";
        small->update(0.01f);
        const std::vector<std::string> lines = warnings();
        ASSERT_EQ(seen + (update.warning ? 1 : 0), lines.size());
        if (update.warning) {
            EXPECT_NE(std::string::npos, lines.back().find(update.warning)) << lines.back();
            // The warning names the file of the refused sounds.
            EXPECT_NE(std::string::npos, lines.back().find(soundFile("tone-mono-1s"))) << lines.back();
        }
        seen = lines.size();
    }
    // Sounds 1 and 2 end up holding the two sources.
    EXPECT_TRUE(sounds[1]->isPlaying() && sounds[2]->isPlaying());
}

TEST_F(SoundLayer, ADeviceThatCannotBeOpenedIsAnError)
{
    mManager.reset(); // one manager at a time
    try {
        // Opening the manager on a device name that does not exist throws from the constructor.
        al::SoundManager manager("no such device", 4);
        ADD_FAILURE() << "a manager without a device";
    } catch (const Ogre::Exception& error) {
        EXPECT_NE(std::string::npos, error.getDescription().find("No sound device could be opened ('no such device')"));
    }
}

TEST_F(SoundLayer, MissingOrDamagedFilesAreErrorsNotCrashes)
{
    tolva::test::TempDir dir;
    // The bytes of the long tone, the base of the damaged files.
    std::ifstream tone(soundFile("tone-mono-long"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(tone)), std::istreambuf_iterator<char>());
    const std::string garbage = dir.write("garbage.ogg", std::string(4000, 'x'));
    // The first 200 bytes, cut off inside the headers.
    const std::string headerOnly = dir.write("header.ogg", bytes.substr(0, 200));
    std::string scrambled = bytes;
    // Pages of about a second follow the headers (some 4 kB); this hits one near the start.
    for (size_t i = 6000; i < 6400; ++i) {
        // i * 7 cut to a char gives bytes that change from one position to the next, wrecking the
        // page they land in.
        scrambled[i] = static_cast<char>(i * 7);
    }
    const std::string damaged = dir.write("damaged.ogg", scrambled);

    // A missing file, one with no Ogg data and one with only part of its headers are all refused
    // at creation.
    EXPECT_THROW(mManager->createSound("s", dir.file("missing.ogg")), al::SoundException);
    EXPECT_THROW(mManager->createSound("s", garbage), al::SoundException);
    EXPECT_THROW(mManager->createSound("s", headerOnly), al::SoundException);
    // Damage in the middle: what decodes plays, before and after the damage.
    for (bool stream : {false, true}) {
        al::Sound* sound = mManager->createSound("s", damaged, false, stream);
        sound->setRelativeToListener(true);
        EXPECT_TRUE(sound->play());
        const std::vector<float> levels = mEars.listen(3.0f, 0.5f);
        // The first 0.5 s step and the one ending at 3 s both carry the tone.
        EXPECT_GT(levels.front(), 0.2f) << stream;
        EXPECT_GT(levels.back(), 0.2f) << stream;
        mManager->destroySound(sound);
    }
}

TEST_F(SoundLayer, AFileHoldingMoreThanItStatesIsStreamedWhenItDecodesPastTheThreshold)
{
    tolva::test::TempDir dir;
    struct Case {
        const char* source; // a tone of 12 s, or of 1 s
        std::uint64_t stated;
        bool streamed;
    } cases[] = {
        {"tone-mono-long", 1000, true},
        {"tone-mono-long", 44100 * 12, true},
        {"tone-mono-1s", 1000, false},
    };
    // Each case writes a copy whose last page states c.stated samples, such as
    // "tone-mono-long1000.ogg"; the long tone is streamed whether it states 1000 samples or its
    // true 529200 (12 s at 44100 Hz), while the 1 s tone stating 1000 is not.
    for (const Case& c : cases) {
        std::ifstream in(soundFile(c.source), std::ios::binary);
        const std::string ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string file
            = dir.write(std::string(c.source) + std::to_string(c.stated) + ".ogg", withStatedLength(ogg, c.stated));
        al::Sound* sound = mManager->createSound("s", file);
        EXPECT_EQ(c.streamed, sound->isStreaming()) << c.source << " stating " << c.stated;
        mManager->destroySound(sound);
    }
    // The warning comes once, for the long file that states too little.
    EXPECT_EQ(1,
        mLog.count("Warning: Sound file '" + dir.file("tone-mono-long1000.ogg")
            + "' holds more sound than it states; it is streamed."));

    al::Sound* lying = mManager->createSound("s", dir.file("tone-mono-long1000.ogg"));
    lying->setRelativeToListener(true);
    ASSERT_TRUE(lying->play());
    const std::vector<float> levels = mEars.listen(11.5f, 0.5f);
    // 1000 samples are about 0.023 s, yet the step ending at 11.5 s still has the tone.
    EXPECT_GT(levels.back(), 0.2f) << "it plays on past what it states";
}

TEST_F(SoundLayer, CallbacksMayDestroySoundsAndListenersMayGoFirst)
{
    al::Sound* first = make("tone-mono-short");
    al::Sound* second = make("tone-mono-short");
    auto listener = std::make_unique<RecordingListener>();
    first->addListener(listener.get());
    second->addListener(listener.get());
    // Both end in the same update: whichever handler runs first destroys both.
    int handled = 0;
    // Whichever finished handler runs first destroys both sounds; the test expects the other
    // handler not to run, so handled stays at one.
    const auto destroyBoth = [&](al::Sound*) {
        ++handled;
        mManager->destroySound(first);
        mManager->destroySound(second);
    };
    first->setFinishedHandler(destroyBoth);
    second->setFinishedHandler(destroyBoth);
    first->play();
    second->play();
    mEars.listen(0.4f);
    EXPECT_EQ(0u, mManager->getSounds().size());
    EXPECT_EQ(1, handled);
    // Only one stopped call reaches the listener, though both sounds had it.
    EXPECT_EQ(std::vector<std::string>{"stopped"}, listener->calls);

    al::Sound* third = make("tone-mono-short");
    third->addListener(listener.get());
    // The listener is destroyed while the sound still lists it; the sound is expected to play out
    // and stop without calling it.
    listener.reset();
    third->play();
    mEars.listen(0.4f);
    EXPECT_TRUE(third->isStopped()) << "a listener that went first is not called";
}

TEST_F(SoundLayer, ASourceShowsTheLatestPlaceAndGainWhateverChangedThemAndWhenever)
{
    Ogre::Root root("", "", "");
    Ogre::SceneManager* scene = root.createSceneManager();
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(1, 2, 3));
    Ogre::SceneNode* otherNode = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(-7, 0, 0));
    al::Sound* sound = make("tone-mono-1s", true);
    al::Sound* other = make("tone-mono-1s", true);
    sound->setRelativeToListener(false);
    other->setRelativeToListener(false);
    node->attachObject(sound);
    otherNode->attachObject(other);
    // One frame: the scene graph passes node places on, then the manager updates by 0.02 s.
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            scene->getRootSceneNode()->_update(true, false);
            mManager->update(0.02f);
        }
    };
    struct Case {
        const char* change;
        std::function<void()> act;
        Ogre::Vector3 position;
        float gain;
    } cases[] = {
        {"still, then moved", [&] { node->setPosition(4, 5, 6); }, {4, 5, 6}, 0.5f},
        {"a run of equal gains, then another", [&] { sound->setGain(0.25f); }, {4, 5, 6}, 0.25f},
        {"the category's scale", [&] { sound->setGainScale(0.5f); }, {4, 5, 6}, 0.125f},
        // The freed source shows the other sound's place until this one has it again.
        {"stopped, its source lent to another, played again",
            [&] {
                sound->stop();
                other->play();
                frames(2);
                other->stop();
                sound->play();
            },
            {4, 5, 6}, 0.125f},
        {"paused, moved, resumed",
            [&] {
                sound->pause();
                node->setPosition(0, 0, 9);
                frames(2);
                sound->play();
            },
            {0, 0, 9}, 0.125f},
        {"relative to the listener and back, unmoved",
            [&] {
                sound->setRelativeToListener(true);
                frames(2);
                sound->setRelativeToListener(false);
            },
            {0, 0, 9}, 0.125f},
        {"a fade cancelled halfway",
            [&] {
                sound->fadeOut(1.0f);
                frames(10);
                sound->cancelFade();
            },
            {0, 0, 9}, 0.125f},
    };
    sound->setGain(0.5f);
    sound->play();
    // Starting from gain 0.5 at (1, 2, 3): moved to (4, 5, 6); gain 0.25; scale 0.5 gives 0.25
    // times 0.5 = 0.125, which the later cases keep; the pause case's move to (0, 0, 9) shows once
    // resumed.
    for (const Case& c : cases) {
        // Three frames come first, so each case changes a sound whose source already holds the
        // values from before.
        frames(3);
        c.act();
        frames(1);
        ASSERT_TRUE(sound->isPlaying()) << c.change;
        // The source is read again in each case, as the sound may have been given another one
        // after stopping.
        const ALuint source = sound->getSource();
        Ogre::Vector3 position;
        alGetSource3f(source, AL_POSITION, &position.x, &position.y, &position.z);
        ALfloat gain = 0;
        alGetSourcef(source, AL_GAIN, &gain);
        // The place and gain are read from OpenAL itself and compared exactly.
        EXPECT_EQ(c.position, position) << c.change;
        EXPECT_FLOAT_EQ(c.gain, gain) << c.change;
    }
    node->detachObject(sound);
    otherNode->detachObject(other);
}

TEST_F(SoundLayer, ASoundThatOnlyFollowsItsNodeStillHearsOfWhatGivesItMoreToDo)
{
    Ogre::Root root("", "", "");
    Ogre::SceneManager* scene = root.createSceneManager();
    Ogre::SceneNode* elsewhere = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(5, 5, 5));
    struct Case {
        const char* change;
        std::function<void(al::Sound*, Ogre::SceneNode*&)> act;
        bool playing;
        Ogre::Vector3 position;
    } cases[] = {
        {"hung on another node",
            [&](al::Sound* s, Ogre::SceneNode*& n) {
                n->detachObject(s);
                elsewhere->attachObject(s);
            },
            true, {5, 5, 5}},
        // The source keeps the last place it was given.
        {"its node destroyed",
            [&](al::Sound*, Ogre::SceneNode*& n) {
                scene->destroySceneNode(n);
                n = nullptr;
            },
            true, {1, 2, 3}},
        {"faded out", [](al::Sound* s, Ogre::SceneNode*&) { s->fadeOut(0.1f); }, false, {}},
    };
    for (const Case& c : cases) {
        Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(1, 2, 3));
        al::Sound* sound = make("tone-mono-1s", true);
        sound->setRelativeToListener(false);
        node->attachObject(sound);
        sound->play();
        const auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                scene->getRootSceneNode()->_update(true, false);
                mManager->update(0.05f);
            }
        };
        // Three frames give the source the node's place, (1, 2, 3), before the change.
        frames(3);
        c.act(sound, node);
        // A node that moves now is no longer the sound's.
        if (node && sound->getParentNode() != node) {
            // Moving the old node now would show in the source if the sound still followed it.
            node->setPosition(9, 9, 9);
        }
        // Four frames of 0.05 s make 0.2 s, past the 0.1 s fade-out of the last case.
        frames(4);
        EXPECT_EQ(c.playing, sound->isPlaying()) << c.change;
        // A sound without a source reports 0; the fade-out case ends here, with every source free.
        if (const ALuint source = sound->getSource()) {
            Ogre::Vector3 position;
            alGetSource3f(source, AL_POSITION, &position.x, &position.y, &position.z);
            EXPECT_EQ(c.position, position) << c.change;
        } else {
            EXPECT_EQ(mManager->getSourceCount(), mManager->getFreeSourceCount()) << c.change;
        }
        // The sound is detached and destroyed each pass, and the node too unless the case
        // destroyed it.
        sound->detachFromParent();
        mManager->destroySound(sound);
        if (node) {
            scene->destroySceneNode(node);
        }
    }
}

TEST_F(SoundLayer, ALoopingSoundNobodyHeardIsHeardFromOnceAListenerHandlerOrItsEndComes)
{
    struct Case {
        const char* change;
        std::function<void(al::Sound*, RecordingListener&, int&)> act;
        std::vector<std::string> calls;
        int loops;
        bool stopped;
    } cases[] = {
        {"a listener", [](al::Sound* s, RecordingListener& l, int&) { s->addListener(&l); }, {"looped"}, 0, false},
        {"a loop handler",
            [](al::Sound* s, RecordingListener&, int& loops) { s->setLoopHandler([&loops](al::Sound*) { ++loops; }); },
            {}, 1, false},
        {"no more looping", [](al::Sound* s, RecordingListener& l, int&) {
             // Added and removed again, the listener hears nothing; turning looping off lets the
             // tone end at its next pass.
             s->addListener(&l);
             s->removeListener(&l);
             s->setLoop(false);
         },
            {}, 0, true},
    };
    // A looping 0.25 s tone with no listener and no handler plays 0.3 s, one loop; the change then
    // comes, and the next 0.25 s holds the second loop, at 0.5 s.
    for (const Case& c : cases) {
        al::Sound* sound = make("tone-mono-short", true);
        RecordingListener listener;
        int loops = 0;
        sound->play();
        mEars.listen(0.3f);
        c.act(sound, listener, loops);
        mEars.listen(0.25f);
        // Only the loop after the change is reported: one "looped" for a listener, one count for a
        // handler.
        EXPECT_EQ(c.calls, listener.calls) << c.change;
        EXPECT_EQ(c.loops, loops) << c.change;
        EXPECT_EQ(c.stopped, sound->isStopped()) << c.change;
        mManager->destroySound(sound);
    }
}

TEST_F(SoundLayer, ASoundThatRanOutJustBeforeItWasMadeToLoopEndsAndGivesBackItsSource)
{
    al::Sound* sound = make("tone-mono-short");
    int finished = 0;
    sound->setFinishedHandler([&](al::Sound*) { ++finished; });
    sound->play();
    // The mixer plays the sound out between two updates; looping is switched on after that.
    std::vector<float> samples(2 * 44100 / 2);
    // Interleaved two-channel floats for 22050 frames, half a second at 44100 Hz, run past the
    // 0.25 s tone with no update in between.
    mManager->renderSamples(samples.data(), 44100 / 2);
    sound->setLoop(true);
    // The update finds the source already stopped although the sound now loops, and ends the
    // sound: finished once, with its source back in the pool.
    mManager->update(0.5f);
    EXPECT_TRUE(sound->isStopped());
    EXPECT_EQ(1, finished);
    EXPECT_EQ(mManager->getSourceCount(), mManager->getFreeSourceCount());
}
