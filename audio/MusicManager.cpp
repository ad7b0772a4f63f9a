/*
 * Plays a looping background sound and, in between pauses, randomly chosen motifs from a table
 * ordered by probability. Every sound it makes is watched, so soundDestroyed() clears mBackground,
 * mCurrent or the motif entry when a sound is deleted elsewhere. frame() drives a small cycle:
 * while mSpace counts down, nothing starts; while mCurrent plays, it waits; when mCurrent ends, it
 * draws a pause; otherwise it picks a motif. Listeners hear of each start and stop, and may remove
 * motifs or flush from inside those calls, which is why the notifying code checks that sounds
 * still exist. Fades from FadeModule reach the sounds through performFade() and setGain().
 */
#include "audio/MusicManager.h"

#include "core/LogLine.h"
#include "core/ResourceLocator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <iterator>
#include <stdexcept>

namespace tolva {

namespace {

/// A probability within 0..1; not a number gives 0 (it would break the motifs' order).
float saneProbability(float probability)
{
    // Both comparisons are false for NaN, so it falls through to 0. For example, 1.5 gives 1 and
    // -0.2 gives 0.
    return probability > 1.0f ? 1.0f : (probability > 0.0f ? probability : 0.0f);
}

/// Whether a sound still exists: a listener told of a motif may remove it or flush everything.
class SoundAlive : private Sound::Watcher {
public:
    // Registers as a watcher, so soundDestroyed() nulls mSound when the sound is deleted during
    // its lifetime. The destructor only unregisters from a sound that still exists.
    explicit SoundAlive(Sound* sound)
        : mSound(sound)
    {
        mSound->addWatcher(this);
    }
    ~SoundAlive() override
    {
        if (mSound) {
            mSound->removeWatcher(this);
        }
    }
    SoundAlive(const SoundAlive&) = delete;
    SoundAlive& operator=(const SoundAlive&) = delete;

    explicit operator bool() const { return mSound != nullptr; }

private:
    void soundDestroyed(Sound*) override { mSound = nullptr; }

    Sound* mSound;
};

} // namespace

// The generator is seeded from the clock, so motif choices and pauses differ between runs unless
// setSeed() is called.
MusicManager::MusicManager()
    : FadeModule(1.0f)
    , mGenerator(static_cast<std::uint32_t>(std::time(nullptr)))
    , mRandom(mGenerator, boost::uniform_real<float>(0.0f, 1.0f))
{
}

MusicManager::~MusicManager()
{
    // The sounds may outlive the manager (only flush deletes them): they must not tell it.
    if (mBackground) {
        mBackground->removeWatcher(this);
    }
    // mCurrent needs no removal of its own: it is only ever set to a sound taken from mMotifs.
    for (auto& motif : mMotifs) {
        motif.second->removeWatcher(this);
    }
}

void MusicManager::setSeed(std::uint32_t seed)
{
    mGenerator.seed(seed);
}

void MusicManager::shutdown()
{
    flush();
    FadeModule::shutdown();
}

// ---------------------------------------------------------------------------------------------
// Sounds

Sound* MusicManager::makeSound(const std::string& fileName, const std::string& name, const std::string& failure)
{
    Sound* sound = nullptr;
    try {
        sound = new Sound(name, fileName);
    } catch (const std::runtime_error& error) {
        // The game plays on without the piece; a damaged archive entry is named with its archive
        // in one line, as every damaged entry the game can go without is.
        const std::string unreadable = ResourceLocator::describeUnreadable(fileName);
        if (!unreadable.empty()) {
            logWarning("Warning: " + failure + " from file '" + fileName + "': " + unreadable);
            return nullptr;
        }
        // Without a recognised damaged entry the error is logged on two lines, and the caller gets
        // null as in the warning case.
        logLine("Error: " + failure + " from file '" + fileName + "'");
        logLine(std::string("Error: ") + error.what());
        return nullptr;
    }
    sound->setCategory(Sound::CAT_MUSIC);
    // Music is heard the same wherever the listener goes; on its node at the scene's origin it
    // would fade as the camera moves away.
    sound->setRelativeToListener(true);
    // Being watched lets soundDestroyed() drop every pointer to the sound if it is deleted
    // elsewhere.
    sound->addWatcher(this);
    return sound;
}

void MusicManager::deleteSound(Sound* sound)
{
    // Unwatching first keeps soundDestroyed() from running for a sound the caller has already
    // taken out of its fields or table.
    sound->removeWatcher(this);
    delete sound;
}

void MusicManager::soundDestroyed(Sound* sound)
{
    if (mBackground == sound) {
        mBackground = nullptr;
    }
    if (mCurrent == sound) {
        mCurrent = nullptr;
    }
    // Removes every entry holding the sound, not just the first.
    for (auto it = mMotifs.begin(); it != mMotifs.end();) {
        it = it->second == sound ? mMotifs.erase(it) : std::next(it);
    }
}

void MusicManager::setBackground(const std::string& fileName, const std::string& instanceName)
{
    if (mBackground) {
        Sound* old = mBackground;
        mBackground = nullptr;
        // The old background is deleted even if the new one then fails to load, which leaves no
        // background at all.
        deleteSound(old);
    }
    const std::string name
        = instanceName.empty() ? mBackgroundPrefix + std::to_string(mBackgroundCounter++) : instanceName;
    mBackground = makeSound(fileName, name, "Failed to create background music");
    if (mBackground) {
        mBackground->setLoop(true);
        mBackground->play();
    }
}

std::string MusicManager::addMotif(const std::string& fileName, const std::string& instanceName, float probability)
{
    probability = saneProbability(probability);
    // The counter advances even when the sound then fails to load.
    const std::string name = instanceName.empty() ? mMotifPrefix + std::to_string(mMotifCounter++) : instanceName;
    Sound* sound = makeSound(fileName, name, "Failed to create motif");
    if (!sound) {
        return std::string();
    }
    // A multimap puts a new entry after the entries of equal probability.
    mMotifs.emplace(probability, sound);
    return name;
}

std::string MusicManager::addMotifUnique(
    const std::string& fileName, const std::string& instanceName, float probability)
{
    // An existing motif for the file is returned by its own name; the given name and probability
    // are ignored.
    for (const auto& motif : mMotifs) {
        if (motif.second->getFilename() == fileName) {
            return motif.second->getName();
        }
    }
    return addMotif(fileName, instanceName, probability);
}

bool MusicManager::isMotifFileLoaded(const std::string& fileName) const
{
    return std::any_of(mMotifs.begin(), mMotifs.end(),
        [&](const MotifMap::value_type& motif) { return motif.second->getFilename() == fileName; });
}

MusicManager::MotifMap::iterator MusicManager::findMotif(const std::string& name)
{
    // The map is keyed by probability, so a search by name is linear. Of several motifs with the
    // same name, the one with the lowest probability is found.
    return std::find_if(mMotifs.begin(), mMotifs.end(),
        [&](const MotifMap::value_type& motif) { return motif.second->getName() == name; });
}

MusicManager::MotifMap::const_iterator MusicManager::findMotif(const std::string& name) const
{
    return std::find_if(mMotifs.begin(), mMotifs.end(),
        [&](const MotifMap::value_type& motif) { return motif.second->getName() == name; });
}

Sound* MusicManager::getMotif(const std::string& name) const
{
    auto it = findMotif(name);
    return it == mMotifs.end() ? nullptr : it->second;
}

float MusicManager::getProbability(const std::string& name) const
{
    auto it = findMotif(name);
    if (it == mMotifs.end()) {
        logWarning("Warning: Requested probability of non-existent motif '" + name + "'.");
        return 0.0f;
    }
    return it->first;
}

void MusicManager::setProbability(const std::string& name, float probability)
{
    auto it = findMotif(name);
    if (it == mMotifs.end()) {
        logWarning("Warning: Attempt to set probability of non-existent motif '" + name + "'.");
        return;
    }
    // The current motif is known by its sound, which moves with the entry.
    Sound* sound = it->second;
    // A map key cannot change in place, so the entry is erased and reinserted after any entries of
    // equal probability.
    mMotifs.erase(it);
    mMotifs.emplace(saneProbability(probability), sound);
}

void MusicManager::removeMotif(const std::string& name)
{
    auto it = findMotif(name);
    if (it == mMotifs.end()) {
        logWarning("Warning: Requested removal of non-existent motif '" + name + "'.");
        return;
    }
    Sound* sound = it->second;
    mMotifs.erase(it);
    if (mCurrent == sound) {
        mCurrent = nullptr;
    }
    deleteSound(sound);
}

void MusicManager::flush()
{
    mCurrent = nullptr;
    if (mBackground) {
        Sound* background = mBackground;
        mBackground = nullptr;
        deleteSound(background);
    }
    MotifMap motifs;
    // Swapping first leaves mMotifs empty, so it never holds a sound being deleted in the loop
    // below.
    motifs.swap(mMotifs);
    for (auto& motif : motifs) {
        deleteSound(motif.second);
    }
}

// ---------------------------------------------------------------------------------------------
// Motifs

bool MusicManager::isMotifPlaying() const
{
    return mCurrent && mCurrent->isPlaying();
}

void MusicManager::playMotif(const std::string& name)
{
    Sound* motif = getMotif(name);
    // Asking for the current motif does nothing, even when it has already ended.
    if (!motif || motif == mCurrent) {
        return;
    }
    const SoundAlive alive(motif);
    if (mCurrent && mCurrent->isPlaying()) {
        Sound* old = mCurrent;
        old->stop();
        tellStop(old->getName());
        // A listener told of the stop removed the requested motif or flushed, so there is nothing
        // left to play.
        if (!alive) {
            return;
        }
    }
    mCurrent = motif;
    motif->play();
    // A motif started by hand cancels any pending pause.
    mSpace = 0.0f;
    tellPlay(motif);
}

void MusicManager::frame(float seconds)
{
    FadeModule::frame(seconds);

    if (!mMotifsEnabled) {
        if (mCurrent) {
            Sound* motif = mCurrent;
            mCurrent = nullptr;
            // A pause is drawn so that re-enabling motifs does not start one at once.
            mSpace = newPause();
            if (motif->isPlaying()) {
                motif->stop();
                tellStop(motif->getName());
            }
        }
        return;
    }
    if (mSpace > 0.0f) {
        // The min keeps a negative step from lengthening the pause. For example, 0.5 less 0.2
        // gives 0.3, and 0.5 with a step of -1 stays 0.5. The frame in which the pause ends starts
        // nothing.
        mSpace = std::max(std::min(mSpace, mSpace - seconds), 0.0f);
        return;
    }
    if (mCurrent) {
        if (mCurrent->isPlaying()) {
            return;
        }
        const std::string name = mCurrent->getName();
        mCurrent = nullptr;
        // The name is copied before mCurrent is cleared, because a listener may delete the sound.
        mSpace = newPause();
        tellStop(name);
        return;
    }
    if (mMotifs.empty()) {
        return;
    }
    // A lone motif is always played, whatever its probability.
    Sound* chosen = mMotifs.begin()->second;
    if (mMotifs.size() > 1) {
        // Ascending order: the candidates, probability r or more, are the end of the table.
        const float r = draw();
        // For probabilities 0.2, 0.5 and 0.9 with r = 0.4, the candidates are 0.5 and 0.9. When r
        // exceeds every probability, nothing plays and the next frame draws again.
        const auto candidates = mMotifs.lower_bound(r);
        const long count = static_cast<long>(std::distance(candidates, mMotifs.end()));
        if (count == 0) {
            return;
        }
        // The min keeps a draw of exactly 1 in range. With 2 candidates, a draw of 0.7 gives index
        // 1.
        const long index = std::min(static_cast<long>(draw() * static_cast<float>(count)), count - 1);
        chosen = std::next(candidates, index)->second;
    }
    mCurrent = chosen;
    chosen->play();
    tellPlay(chosen);
}

float MusicManager::newPause()
{
    // With a minimum of 10 and a maximum of 30, a draw of 0.25 gives 15. Any result not in (0,
    // FLT_MAX], NaN included, becomes 0.
    const float pause = mSpaceMinimum + (mSpaceMaximum - mSpaceMinimum) * draw();
    return pause > 0.0f && pause <= FLT_MAX ? pause : 0.0f;
}

void MusicManager::setSpaceMinimum(float seconds)
{
    // Clamped to 0..maximum. NaN fails both tests and becomes 0.
    mSpaceMinimum = seconds > mSpaceMaximum ? mSpaceMaximum : (seconds > 0.0f ? seconds : 0.0f);
}

void MusicManager::setSpaceMaximum(float seconds)
{
    // Clamped to minimum..FLT_MAX. NaN fails both tests and becomes the minimum.
    mSpaceMaximum = seconds > FLT_MAX ? FLT_MAX : (seconds > mSpaceMinimum ? seconds : mSpaceMinimum);
}

void MusicManager::tellPlay(Sound* motif)
{
    // Once a listener has removed the motif (or flushed), the others hear of its start no more.
    const std::string name = motif->getName();
    // Checked before each listener, because an earlier listener may remove or flush the motif.
    const SoundAlive alive(motif);
    mListeners.forEach([&](Listener* listener) {
        if (alive) {
            listener->motifPlay(name);
        }
    });
}

void MusicManager::tellStop(std::string name)
{
    // By value: a listener may delete the sound that holds the name.
    mListeners.forEach([&](Listener* listener) { listener->motifStop(name); });
}

// ---------------------------------------------------------------------------------------------
// Volume

void MusicManager::setGain(float gain, unsigned int target)
{
    if ((target & FADE_BACKGROUND) && mBackground) {
        mBackground->setGain(gain);
    }
    if (target & FADE_MOTIFS) {
        // Every motif gets the gain, not just the one playing, so the next motif starts at the
        // faded level.
        for (auto& motif : mMotifs) {
            motif.second->setGain(gain);
        }
    }
}

void MusicManager::performFade(float value)
{
    // A fade tag of 0 stands for both background and motifs.
    setGain(value, getFadeTag() == 0 ? static_cast<unsigned int>(FADE_ALL) : getFadeTag());
}

} // namespace tolva
