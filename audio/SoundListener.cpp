/*
 * Wraps the sound layer's listener, which it does not own, in a scene object whose node carries
 * it. The master volume is read from the engine configuration when the object is made, and every
 * setGain() writes the listener's resulting gain back. Without an engine or configuration file,
 * the gain defaults to 1 and nothing is stored.
 */
#include "audio/SoundListener.h"

#include "audio/Audio.h"
#include "core/ConfigFile.h"
#include "core/Engine.h"
#include "core/Exceptions.h"
#include "core/LogLine.h"
#include "platform/AlListener.h"

#include <cmath>
#include <string>

namespace tolva {

namespace {

const char* const AudioSection = "Audio";
const char* const MasterKey = "Volume Master";

ConfigFile* configuration()
{
    Engine* engine = Engine::getInstance();
    return engine ? engine->getConfigFile() : nullptr;
}

/// "Volume Master", or 1 when it is not set. A value the listener cannot take is replaced by 1,
/// and the player told so, naming the file and what was written there.
float readMasterVolume()
{
    const float standard = 1.0f;
    ConfigFile* config = configuration();
    if (!config) {
        return standard;
    }
    std::string problem;
    float gain = standard;
    try {
        // The stored value is typed as a real, so a present entry that is not a number fails in
        // parsing. NaN or infinity can still come through, hence the finite check.
        gain = boost::any_cast<float>(config->getValue(AudioSection, ConfigFile::PT_REAL, MasterKey));
        if (!std::isfinite(gain)) {
            problem = "cannot be read as a finite number";
        } else if (gain < 0.0f) {
            problem = "is below zero";
        }
    } catch (const ParserException&) {
        problem = "cannot be read as a finite number";
    } catch (const InvalidArgumentException&) {
        // Not set.
    }
    if (problem.empty()) {
        return gain;
    }
    logWarning(config->describeReplacedValue(AudioSection, MasterKey, problem, standard));
    return standard;
}

} // namespace

SoundListener::SoundListener(al::Listener* listener)
    : GameObject(Audio::createNode())
    , mListener(listener)
{
    // Going through setGain() writes the gain back, so a value replaced by 1 is overwritten in the
    // configuration.
    setGain(readMasterVolume());
    GameObject::attachToNode(mNode, mListener);
}

SoundListener::~SoundListener()
{
    // Detaching in the destructor keeps the node from holding the listener after this object is
    // gone.
    GameObject::detachFromNode(mNode, mListener);
}

float SoundListener::getGain() const
{
    return mListener->getGain();
}

void SoundListener::setGain(float gain)
{
    mListener->setGain(gain);
    if (ConfigFile* config = configuration()) {
        // Storing what the listener reports, not the requested gain, keeps the configuration in
        // step with the gain the layer actually holds.
        config->setValue(AudioSection, ConfigFile::PT_REAL, MasterKey, boost::any(getGain()));
    }
}

Ogre::Vector3 SoundListener::getDirection() const
{
    return mListener->getDirection();
}

void SoundListener::setDirection(const Ogre::Vector3& direction)
{
    mListener->setDirection(direction);
}

Ogre::Vector3 SoundListener::getVelocity() const
{
    return mListener->getVelocity();
}

void SoundListener::setVelocity(const Ogre::Vector3& velocity)
{
    mListener->setVelocity(velocity);
}

} // namespace tolva
