/*
 * Plays one sound through an OpenAL source, either from a whole sample buffer or streamed from an
 * Ogg decoder through a ring of four queued buffers. play takes a source from the manager and
 * pushes every stored property onto it; updatePlayback then advances fades, refills stream buffers
 * and appends Offsets, Looped and Finished events to the caller's vector; endPlayback gives the
 * source back and resets the playback state. Setters store their value and send it to the source
 * only while one is held. The manager's Active entry may follow the node for the sound, and
 * takeBackPlacement copies its last sent position back before state changes. Listeners are linked
 * both ways and are nulled instead of erased while mNotifying is above zero.
 */
#include "platform/AlSound.h"

#include "core/LogLine.h"
#include "platform/AlOggDecoder.h"
#include "platform/AlSampleBuffer.h"
#include "platform/AlSoundManager.h"

#include <OgreNode.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolva::al {

namespace {

bool isNonNegative(float value)
{
    // NaN and both infinities fail, so the setters that use this reject them.
    return value >= 0.0f && std::isfinite(value);
}

/// A name of its own for the movable object: the sound's name is a label that several sounds
/// may share.
std::string movableName(const std::string& name)
{
    // The counter grows with every call, so two sounds named "x" get "#1:x" and "#2:x"; an empty
    // name leaves off the colon.
    static unsigned long counter = 0;
    return "tolva.al.Sound#" + std::to_string(++counter) + (name.empty() ? "" : ":" + name);
}

} // namespace

/// A streamed sound's decoder and the few buffers that take turns in the source's queue.
struct Sound::Stream {
    static const int BufferCount = 4;
    /// A stretch of the file in one queued buffer.
    struct Piece {
        float start;
        float seconds;
    };

    std::unique_ptr<OggDecoder> decoder;
    ALuint buffers[BufferCount] = {};
    /// The queued pieces, oldest first, as a ring.
    Piece pieces[BufferCount] = {};
    // first is the ring slot of the oldest queued piece, and count the number of queued pieces.
    int first = 0;
    int count = 0;
    // Scratch bytes for one decoded buffer, sized in the constructor.
    std::vector<char> chunk;
    /// File position of the next decoded piece, in seconds.
    float decodePosition = 0.0f;
    /// The decoder reached the end and the sound does not loop.
    bool exhausted = false;

    // Index 0 is the oldest piece: with first 3 and index 2 the slot is (3 + 2) % 4 = 1.
    const Piece& piece(int index) const { return pieces[(first + index) % BufferCount]; }
    void push(float start, float seconds)
    {
        // fillStreamBuffer pushes at most once per buffer it was given, so count stays within
        // BufferCount.
        pieces[(first + count) % BufferCount] = {start, seconds};
        ++count;
    }
    void pop()
    {
        first = (first + 1) % BufferCount;
        --count;
    }
};

// ---------------------------------------------------------------------------------------------
// Listener

Sound::Listener::~Listener()
{
    // Iterates a copy, because removeListener erases this sound from mSounds.
    for (Sound* sound : std::vector<Sound*>(mSounds)) {
        sound->removeListener(this);
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

Sound::Sound(SoundManager* manager, const std::string& name, const std::string& fileName,
    std::shared_ptr<SampleBuffer> buffer, std::unique_ptr<OggDecoder> decoder, bool loop)
    : InvisibleMovableObject(movableName(name), "TolvaAlSound")
    , mLoop(loop)
    , mManager(manager)
    , mFileName(fileName)
    , mBuffer(std::move(buffer))
    , mMaxDistance(std::numeric_limits<float>::max())
    , mChannels(decoder ? decoder->getChannels() : mBuffer->getChannels())
{
    if (decoder) {
        mStream = std::make_unique<Stream>();
        // About a quarter of a second per buffer: a second of sound queued ahead of playback.
        const size_t frames = static_cast<size_t>(decoder->getFrequency() / 4);
        mStream->chunk.resize(frames * decoder->getBytesPerFrame());
        mStream->decoder = std::move(decoder);
        // The four buffers are made once and reused for as long as the sound lives.
        alGenBuffers(Stream::BufferCount, mStream->buffers);
    }
    refreshQuiet();
}

Sound::~Sound()
{
    mManager->forgetSound(this);
    // Entries may be null after a removal made during notification.
    for (Listener* listener : mListeners) {
        if (listener) {
            auto& sounds = listener->mSounds;
            sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
        }
    }
    if (mStream) {
        alDeleteBuffers(Stream::BufferCount, mStream->buffers);
    }
}

void Sound::_notifyAttached(Ogre::Node* parent, bool isTagPoint)
{
    // The manager stops following the old node before this sound takes the new one.
    takeBackPlacement();
    InvisibleMovableObject::_notifyAttached(parent, isTagPoint);
    mNode = parent;
    // The next update sends the new node's position even if it happens to equal the old one.
    mPositionSent = false;
}

void Sound::warn(const std::string& what) const
{
    logWarning("Warning: " + what + " (sound file '" + mFileName + "').");
}

// ---------------------------------------------------------------------------------------------
// Playback

bool Sound::play()
{
    if (mState == State::Playing) {
        return true;
    }
    // A paused sound keeps its source and queue, so it resumes without being configured again.
    if (mState == State::Paused) {
        alSourcePlay(mSource);
        mState = State::Playing;
        return true;
    }
    // When no source can be had the sound stays stopped and play reports false.
    if (!mManager->acquireSource(this)) {
        return false;
    }
    // The source may have served another sound, so every stored property is sent again.
    configureSource();
    if (mStream) {
        // Seeks the decoder to the start offset and queues up to four buffers before playing.
        restartStream(mStartOffset);
    } else {
        alSourcei(mSource, AL_BUFFER, static_cast<ALint>(mBuffer->getBuffer()));
        if (mStartOffset > 0.0f) {
            alSourcef(mSource, AL_SEC_OFFSET, mStartOffset);
        }
    }
    // The first offset read after playing is compared with where playback began.
    mLastOffset = mStartOffset;
    alSourcePlay(mSource);
    mState = State::Playing;
    return true;
}

bool Sound::pause()
{
    if (mState != State::Playing) {
        return false;
    }
    takeBackPlacement();
    alSourcePause(mSource);
    mState = State::Paused;
    return true;
}

bool Sound::stop()
{
    if (mState != State::Playing && mState != State::Paused) {
        return false;
    }
    endPlayback();
    return true;
}

void Sound::endPlayback()
{
    takeBackPlacement();
    if (mSource) {
        mManager->releaseSource(this);
    }
    if (mStream) {
        // The ring is emptied together with giving the source back; restartStream fills it again
        // on the next play.
        mStream->first = 0;
        mStream->count = 0;
    }
    mState = State::Stopped;
    // A pending end check no longer matters once stopped, so the quiet state is worked out again.
    if (mEndUnseen) {
        mEndUnseen = false;
        refreshQuiet();
    }
    // The next play starts from the beginning at full level.
    mStartOffset = 0.0f;
    mLastOffset = 0.0f;
    mFade = 1.0f;
    mFadeRate = 0.0f;
}

void Sound::configureSource()
{
    alSourcef(mSource, AL_PITCH, mPitch);
    alSourcef(mSource, AL_MAX_DISTANCE, mMaxDistance);
    alSourcef(mSource, AL_ROLLOFF_FACTOR, mRolloffFactor);
    alSourcef(mSource, AL_REFERENCE_DISTANCE, mReferenceDistance);
    alSourcei(mSource, AL_SOURCE_RELATIVE, mRelative ? AL_TRUE : AL_FALSE);
    applySpatialize();
    // A streamed sound loops by decoding the file again; its source must run out at the end of
    // its queue instead.
    alSourcei(mSource, AL_LOOPING, mLoop && !mStream ? AL_TRUE : AL_FALSE);
    applyGain();
    // Forces updatePosition to send even a position equal to the last one.
    mPositionSent = false;
    if (mRelative) {
        alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else if (mNode) {
        updatePosition();
    } else {
        // Without a node the stored position is sent once and marked as sent.
        alSource3f(mSource, AL_POSITION, mPosition.x, mPosition.y, mPosition.z);
        mPositionSent = true;
    }
}

void Sound::applySpatialize()
{
    if (mManager->mSpatialize) {
        // Left to itself OpenAL places mono sounds only: a stereo sound on a body would play at
        // full level and unpanned wherever the body is.
        alSourcei(mSource, AL_SOURCE_SPATIALIZE_SOFT, mRelative ? AL_AUTO_SOFT : AL_TRUE);
    } else if (mChannels > 1 && !mRelative) {
        // Without spatialisation a multi-channel sound placed in the world cannot be positioned,
        // so the manager is told about the file.
        mManager->warnUnplaced(mFileName);
    }
}

void Sound::applyGain()
{
    if (!mSource) {
        return;
    }
    // Gain 0.8, scale 0.5 and fade 0.5 give a source gain of 0.2.
    const float factor = mGainScale * mFade;
    alSourcef(mSource, AL_GAIN, mGain * factor);
    // OpenAL clamps the final gain into [minimum, maximum]: unscaled, a minimum above zero would
    // keep a muted category or a finished fade-out audible.
    alSourcef(mSource, AL_MIN_GAIN, mMinGain * factor);
    alSourcef(mSource, AL_MAX_GAIN, mMaxGain * factor);
}

void Sound::updatePlayback(float seconds, std::vector<Event>& events)
{
    // mFadeRate is fade per second: fadeIn(2) gives 0.5, so a 0.1 s frame adds 0.05.
    if (mFadeRate != 0.0f) {
        mFade += mFadeRate * seconds;
        if (mFade >= 1.0f) {
            mFade = 1.0f;
            mFadeRate = 0.0f;
        } else if (mFade <= 0.0f) {
            // A fade-out that reaches zero ends playback, and nothing more is done for this frame.
            endPlayback();
            return;
        }
        applyGain();
    }
    // A quiet sound is not polled at all, so its offset becomes unknown.
    if (mQuiet) {
        mLastOffset = -1.0f;
    } else if (mStream) {
        updateStream(events);
    } else {
        updateStatic(events);
    }
}

// The manager's Active entry at mActiveIndex takes over following the node, holding the source and
// the last sent position.
void Sound::handOverPlacement()
{
    SoundManager::Active& active = mManager->mActive[mActiveIndex];
    active.follows = mNode;
    active.source = mSource;
    active.sent = mPosition;
}

void Sound::takeBackPlacement()
{
    if (!mSource) {
        return;
    }
    SoundManager::Active& active = mManager->mActive[mActiveIndex];
    // Only when the manager was following: its last sent position becomes this sound's stored
    // position.
    if (active.follows) {
        mPosition = active.sent;
        active.follows = nullptr;
    }
}

void Sound::updatePosition()
{
    if (!mRelative && mNode) {
        sendPosition(mNode->_getDerivedPosition());
    }
}

bool Sound::hasWatchedOffsets() const
{
    for (const Listener* listener : mListeners) {
        if (listener && !listener->mWatchedOffsets.empty()) {
            return true;
        }
    }
    return false;
}

void Sound::updateStatic(std::vector<Event>& events)
{
    const bool watched = hasWatchedOffsets();
    const bool follow = followsOffset(watched);
    // Set by setLoop when looping was turned on during static playback; the source may already
    // have stopped, so its state is read once more even if the sound is otherwise quiet.
    const bool endUnseen = mEndUnseen;
    if (endUnseen) {
        mEndUnseen = false;
        refreshQuiet();
    }
    // A looping source never ends by itself: unless someone hears of its loops it needs no look.
    if (mLoop && !follow && !endUnseen) {
        return;
    }
    ALint state = AL_PLAYING;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        finish(watched, events);
        return;
    }
    if (follow) {
        trackOffset(readSourceOffset(), watched, events);
    }
}

bool Sound::followsOffset(bool watched)
{
    // The source's clock is a locked call: it is read only when someone hears of loops or
    // offsets. Otherwise the position is unknown until it is read again.
    if (watched || (mLoop && (mLoopHandler || hasListeners()))) {
        return true;
    }
    // -1 marks the offset as unknown, so the next trackOffset only records and never compares with
    // a stale value.
    mLastOffset = -1.0f;
    return false;
}

void Sound::trackOffset(float offset, bool watched, std::vector<Event>& events)
{
    // After an unknown offset the first reading is only stored.
    if (mLastOffset >= 0.0f) {
        if (watched && offset != mLastOffset) {
            events.push_back({this, EventKind::Offsets, mLastOffset, offset});
        }
        // A looping offset going back, as from 2.9 to 0.1, is counted as a wrap.
        if (mLoop && offset < mLastOffset) {
            events.push_back({this, EventKind::Looped, 0.0f, 0.0f});
        }
    }
    mLastOffset = offset;
}

void Sound::finish(bool watched, std::vector<Event>& events)
{
    if (watched && mLastOffset >= 0.0f) {
        // A watched sound's last Offsets event runs up to the full duration.
        events.push_back({this, EventKind::Offsets, mLastOffset, getSecondDuration()});
    }
    // Playback ends before Finished is pushed, so a handler of that event sees the sound stopped.
    endPlayback();
    events.push_back({this, EventKind::Finished, 0.0f, 0.0f});
}

bool Sound::hasListeners() const
{
    // Null entries are listeners removed during notification that have not been swept yet.
    return std::any_of(mListeners.begin(), mListeners.end(), [](const Listener* listener) { return listener; });
}

void Sound::refreshQuiet()
{
    takeBackPlacement();
    // Only a looping static sound with no loop handler, no listener and no pending end check is
    // quiet, since nothing would be learned by polling it.
    mQuiet = mLoop && !mStream && !mLoopHandler && !hasListeners() && !mEndUnseen;
}

void Sound::setLoopHandler(Handler handler)
{
    mLoopHandler = std::move(handler);
    refreshQuiet();
}

float Sound::readSourceOffset() const
{
    ALfloat offset = 0.0f;
    alGetSourcef(mSource, AL_SEC_OFFSET, &offset);
    return offset;
}

// ---------------------------------------------------------------------------------------------
// Streaming

bool Sound::fillStreamBuffer(ALuint buffer)
{
    Stream& stream = *mStream;
    OggDecoder& decoder = *stream.decoder;
    size_t bytes = decoder.read(stream.chunk.data(), stream.chunk.size());
    // At the end of the file a looping stream rewinds and reads again; the position check keeps a
    // file that yields nothing from rewinding on every call.
    if (bytes == 0 && mLoop && stream.decodePosition > 0.0f && decoder.seek(0.0)) {
        stream.decodePosition = 0.0f;
        bytes = decoder.read(stream.chunk.data(), stream.chunk.size());
    }
    if (bytes == 0) {
        // An exhausted stream queues nothing more; the queue drains and the source stops.
        stream.exhausted = true;
        return false;
    }
    alBufferData(buffer, decoder.getFormat(), stream.chunk.data(), static_cast<ALsizei>(bytes), decoder.getFrequency());
    alSourceQueueBuffers(mSource, 1, &buffer);
    // Whole frames only: 48000 bytes at 4 bytes per frame and 48000 Hz give 12000 frames, or 0.25
    // s.
    const float seconds = static_cast<float>(bytes / decoder.getBytesPerFrame()) / decoder.getFrequency();
    // Each piece records where in the file it starts, so streamPosition can map the source offset
    // back.
    stream.push(stream.decodePosition, seconds);
    stream.decodePosition += seconds;
    return true;
}

void Sound::restartStream(float seconds)
{
    Stream& stream = *mStream;
    // Stopping and setting the buffer to zero empties the source's queue, so the ring can start
    // from slot 0.
    alSourceStop(mSource);
    alSourcei(mSource, AL_BUFFER, 0);
    stream.first = 0;
    stream.count = 0;
    stream.exhausted = false;
    stream.decoder->seek(seconds);
    stream.decodePosition = seconds;
    // Fills up to four buffers and stops early at the end of a non-looping file.
    for (ALuint buffer : stream.buffers) {
        if (!fillStreamBuffer(buffer)) {
            break;
        }
    }
}

float Sound::streamPosition() const
{
    const Stream& stream = *mStream;
    // The source counts from the oldest buffer still in its queue, which is the oldest piece.
    float offset = readSourceOffset();
    // Pieces starting at 10.0 and 10.25, each 0.25 s long, with offset 0.3: the first is skipped,
    // leaving 0.05, so the result is 10.3.
    for (int i = 0; i < stream.count; ++i) {
        const Stream::Piece& piece = stream.piece(i);
        if (offset < piece.seconds) {
            return piece.start + offset;
        }
        offset -= piece.seconds;
    }
    // Past every queued piece the result is the end of the last one; with an empty queue, the last
    // known offset or zero.
    return stream.count > 0 ? stream.piece(stream.count - 1).start + stream.piece(stream.count - 1).seconds
                            : std::max(mLastOffset, 0.0f);
}

void Sound::updateStream(std::vector<Event>& events)
{
    Stream& stream = *mStream;
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    // Processed buffers leave the queue oldest first, matching pop on the ring.
    for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mSource, 1, &buffer);
        stream.pop();
        if (!stream.exhausted) {
            fillStreamBuffer(buffer);
        }
    }
    ALint state = AL_PLAYING;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    const bool watched = hasWatchedOffsets();
    if (state == AL_STOPPED) {
        // Stopped with nothing queued means the stream has played to its end.
        if (stream.count == 0) {
            finish(watched, events);
            return;
        }
        // The queue ran dry before it was refilled (a long frame): carry on.
        alSourcePlay(mSource);
    }
    if (followsOffset(watched)) {
        trackOffset(streamPosition(), watched, events);
    }
}

// ---------------------------------------------------------------------------------------------
// Properties

void Sound::setPitch(float pitch)
{
    // Written as a negated comparison so NaN is rejected too.
    if (!(pitch > 0.0f) || !std::isfinite(pitch)) {
        warn("A pitch must be above zero");
        return;
    }
    mPitch = pitch;
    if (mSource) {
        alSourcef(mSource, AL_PITCH, pitch);
    }
}

void Sound::setGain(float gain)
{
    if (!isNonNegative(gain)) {
        warn("A gain must be zero or more");
        return;
    }
    // An unchanged gain makes no OpenAL call.
    if (gain == mGain) {
        return;
    }
    mGain = gain;
    if (mSource) {
        alSourcef(mSource, AL_GAIN, mGain * mGainScale * mFade);
    }
}

void Sound::setMaxGain(float gain)
{
    if (!isNonNegative(gain)) {
        warn("A maximum gain must be zero or more");
        return;
    }
    mMaxGain = gain;
    if (mSource) {
        alSourcef(mSource, AL_MAX_GAIN, mMaxGain * mGainScale * mFade);
    }
}

void Sound::setMinGain(float gain)
{
    if (!isNonNegative(gain)) {
        warn("A minimum gain must be zero or more");
        return;
    }
    mMinGain = gain;
    if (mSource) {
        alSourcef(mSource, AL_MIN_GAIN, mMinGain * mGainScale * mFade);
    }
}

void Sound::setMaxDistance(float distance)
{
    // NaN fails this comparison, while infinity passes, unlike the other distance setters.
    if (!(distance >= 0.0f)) {
        warn("A maximum distance must be zero or more");
        return;
    }
    mMaxDistance = distance;
    if (mSource) {
        alSourcef(mSource, AL_MAX_DISTANCE, distance);
    }
}

void Sound::setRolloffFactor(float factor)
{
    if (!isNonNegative(factor)) {
        warn("A rolloff factor must be zero or more");
        return;
    }
    mRolloffFactor = factor;
    if (mSource) {
        alSourcef(mSource, AL_ROLLOFF_FACTOR, factor);
    }
}

void Sound::setReferenceDistance(float distance)
{
    if (!isNonNegative(distance)) {
        warn("A reference distance must be zero or more");
        return;
    }
    mReferenceDistance = distance;
    if (mSource) {
        alSourcef(mSource, AL_REFERENCE_DISTANCE, distance);
    }
}

void Sound::setGainScale(float scale)
{
    if (!isNonNegative(scale)) {
        warn("A gain scale must be zero or more");
        return;
    }
    mGainScale = scale;
    applyGain();
}

float Sound::getSecondDuration() const
{
    return mStream ? static_cast<float>(mStream->decoder->getDuration()) : mBuffer->getDuration();
}

float Sound::getSecondOffset() const
{
    // Without a source, the offset the next play will start from.
    if (!mSource) {
        return mStartOffset;
    }
    return mStream ? streamPosition() : readSourceOffset();
}

void Sound::setSecondOffset(float seconds)
{
    const float duration = getSecondDuration();
    // Negative values and NaN both become zero.
    if (!(seconds > 0.0f)) {
        seconds = 0.0f;
    }
    // OpenAL refuses an offset at or past the end; the last moment of the sound is as far as
    // it goes.
    const float last = std::max(0.0f, duration - 0.001f);
    seconds = std::min(seconds, last);
    takeBackPlacement();
    // Setting the last offset here keeps the jump from being reported as Offsets passed or as a
    // loop.
    mLastOffset = seconds;
    if (!mSource) {
        mStartOffset = seconds;
        return;
    }
    if (mStream) {
        // restartStream stops the source, so a playing sound must be started again.
        restartStream(seconds);
        if (mState == State::Playing) {
            alSourcePlay(mSource);
        }
    } else {
        alSourcef(mSource, AL_SEC_OFFSET, seconds);
    }
}

void Sound::setRelativeToListener(bool relative)
{
    takeBackPlacement();
    mRelative = relative;
    if (!mSource) {
        return;
    }
    alSourcei(mSource, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    applySpatialize();
    mPositionSent = false;
    if (relative) {
        alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
        updatePosition();
    }
}

void Sound::setLoop(bool loop)
{
    // Set only when a static sound that is playing is switched to looping; it stays set until a
    // check clears it.
    mEndUnseen = mEndUnseen || (loop && !mLoop && mState == State::Playing && !mStream);
    mLoop = loop;
    refreshQuiet();
    if (mStream) {
        // A stream that ran out may go on once it loops.
        mStream->exhausted = mStream->exhausted && !loop;
    } else if (mSource) {
        alSourcei(mSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
}

// ---------------------------------------------------------------------------------------------
// Fades

bool Sound::fadeIn(float seconds)
{
    takeBackPlacement();
    const bool wasPlaying = isPlaying();
    // A duration that is zero, negative, NaN or infinite plays at full level at once.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
        mFade = 1.0f;
        mFadeRate = 0.0f;
        applyGain();
        return play();
    }
    // A sound already playing fades up from its present level, which may be partway through a
    // fade-out.
    if (!wasPlaying) {
        mFade = 0.0f;
    }
    // A 2 s fade gives a rate of 0.5 per second.
    mFadeRate = 1.0f / seconds;
    applyGain();
    // If no source can be had, the fade is undone so the stored level is full again.
    if (!wasPlaying && !play()) {
        mFade = 1.0f;
        mFadeRate = 0.0f;
        return false;
    }
    return true;
}

bool Sound::fadeOut(float seconds)
{
    takeBackPlacement();
    if (!isPlaying()) {
        return false;
    }
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
        // A duration that is not positive and finite stops the sound at once.
        endPlayback();
        return true;
    }
    // The fade counts down from its present level: from 1 with 4 s it ends after 4 s, but from 0.5
    // after 2 s.
    mFadeRate = -1.0f / seconds;
    return true;
}

bool Sound::cancelFade()
{
    if (!isFading()) {
        return false;
    }
    mFade = 1.0f;
    mFadeRate = 0.0f;
    applyGain();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Listeners

void Sound::addListener(Listener* listener)
{
    // Null and duplicate listeners are ignored, so each pair is linked once.
    if (!listener || std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end()) {
        return;
    }
    mListeners.push_back(listener);
    listener->mSounds.push_back(this);
    refreshQuiet();
}

void Sound::removeListener(Listener* listener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (!listener || it == mListeners.end()) {
        return;
    }
    auto& sounds = listener->mSounds;
    sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
    // Erasing during notification would disturb the iteration over mListeners; the entry is nulled
    // and later removed by sweepListeners.
    if (mNotifying > 0) {
        *it = nullptr;
    } else {
        mListeners.erase(it);
    }
    refreshQuiet();
}

bool Sound::hasListener(const Listener* listener) const
{
    return listener && std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
}

void Sound::sweepListeners()
{
    // Drops the entries nulled by removeListener during notification.
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr), mListeners.end());
}

} // namespace tolva::al
