/*
 * Turns contact reports into one-shot impact plays. collision() decides from the contact depth
 * whether an impact is due and records it, and frame() plays the recorded impact once the cooloff
 * has run out. Both share mCollidees, the list of partners seen recently: collision() adds and
 * refreshes entries, and frame() ages and prunes them, so a partner that keeps touching is not
 * heard anew on every contact.
 */
#include "audio/ImpactSound.h"

#include "physics/Contact.h"
#include "physics/PhysicalBase.h"

#include <algorithm>
#include <cmath>

namespace tolva {

ImpactSound::ImpactSound(const std::string& name, const std::string& fileName)
    : Sound(name, fileName)
{
}

// A null partner gets an empty weak pointer. The gone-checks test the pointer first, so such an
// entry leaves only through its timer.
ImpactSound::CollideeInfo::CollideeInfo(PhysicalBase* partner, float timer)
    : partner(partner)
    , life(partner ? partner->getLifetime() : std::weak_ptr<PhysicalBase>())
    , timer(timer)
{
}

void ImpactSound::collision(PhysicalBase* partner, Contact* contact)
{
    // A depth that is not a number would make a gain that is none either.
    if (!contact || std::isnan(contact->penetrationDepth)) {
        return;
    }
    const float depth = contact->penetrationDepth;
    mCollidees.erase(std::remove_if(mCollidees.begin(), mCollidees.end(),
                         [](const CollideeInfo& collidee) { return collidee.partner && collidee.isGone(); }),
        mCollidees.end());
    auto known = std::find_if(mCollidees.begin(), mCollidees.end(),
        [partner](const CollideeInfo& collidee) { return collidee.partner == partner; });
    if (known != mCollidees.end()) {
        known->timer = mBackoff;
        known->touched = true;
        // A partner already touching needs the override depth, 100 by default, so ongoing contact
        // seldom sounds again.
        if (depth >= mThresholdOverride) {
            record(depth, contact->position);
        }
        return;
    }
    if (depth >= mThreshold) {
        record(depth, contact->position);
    }
    mCollidees.emplace_back(partner, mBackoff);
}

void ImpactSound::record(float depth, const Ogre::Vector3& position)
{
    mPending = true;
    // With scale 1, depth 0.4 gives gain 0.4 and depth 2.5 is clamped to 1. A later impact in the
    // same frame replaces the position with its own.
    mPendingGain = mImpactGainScale * std::clamp(std::max(mPendingGain, depth), 0.0f, 1.0f);
    mPendingPosition = position;
}

void ImpactSound::frame(float seconds)
{
    Sound::frame(seconds);
    mCoolTimer -= seconds;
    if (mPending) {
        // An impact during the cooloff is dropped, not kept for later.
        if (mCoolTimer <= 0.0f) {
            if (mGainChange) {
                setGain(mPendingGain);
            }
            setPosition(mPendingPosition);
            setSecondOffset(0.0f);
            if (!isPlaying()) {
                play();
            }
            mCoolTimer = mCooloff;
        }
        mPending = false;
        mPendingGain = 0.0f;
    }
    for (auto it = mCollidees.begin(); it != mCollidees.end();) {
        it->timer -= seconds;
        // An entry stays while it has been touched since the last frame or its timer still runs.
        // With backoff 0, one contact per frame keeps a partner known, and one frame without
        // contact drops it.
        if ((it->timer <= 0.0f && !it->touched) || (it->partner && it->isGone())) {
            it = mCollidees.erase(it);
        } else {
            it->touched = false;
            ++it;
        }
    }
}

} // namespace tolva
