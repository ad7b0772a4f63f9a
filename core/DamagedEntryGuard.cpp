#include "core/DamagedEntryGuard.h"

#include <OgreException.h>

#include <algorithm>

#include "core/LogLine.h"
#include "core/ResourceLocator.h"

namespace tolva {

namespace {

std::string describe(const std::string& name)
{
    const std::string description = ResourceLocator::describeUnreadable(name);
    // Every location reads it now: whatever failed, the name is all that can be told.
    return description.empty() ? "The entry '" + name + "' could not be read." : description;
}

/// Adds the text unless the list has it. @return whether it was added
bool addOnce(std::vector<std::string>& texts, const std::string& text)
{
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) {
        return false;
    }
    texts.push_back(text);
    return true;
}

} // namespace

DamagedEntryGuard::DamagedEntryGuard(Ogre::ResourceGroupManager& manager)
    : mManager(&manager)
{
    mManager->setLoadingListener(this);
    mManager->addResourceGroupListener(this);
}

DamagedEntryGuard::~DamagedEntryGuard()
{
    if (Ogre::ResourceGroupManager::getSingletonPtr() != mManager) {
        return;
    }
    if (mManager->getLoadingListener() == this) {
        mManager->setLoadingListener(nullptr);
    }
    mManager->removeResourceGroupListener(this);
}

std::string DamagedEntryGuard::nameIn(const std::string& reason) const
{
    std::string named;
    if (!mNeeded.empty()) {
        for (const std::string& entry : mNeeded) {
            named += (named.empty() ? "" : " ") + entry;
        }
        return named;
    }
    for (const std::string& entry : mSkipped) {
        if (reason.find(entry) == std::string::npos) {
            named += entry + " ";
        }
    }
    return named + reason;
}

void DamagedEntryGuard::resourceStreamOpened(
    const Ogre::String& name, const Ogre::String&, Ogre::Resource* resource, Ogre::DataStreamPtr& stream)
{
    if (stream) {
        return;
    }
    const std::string description = describe(name);
    // Without a resource the stream was asked for by name (the engine's own readers, which name
    // the entry themselves); a resource is something a loader of the rendering engine needed.
    if (resource) {
        addOnce(mNeeded, description);
    }
    // OGRE has no error number of its own for a file it cannot read; its I/O exception is the kind.
    throw Ogre::IOException(Ogre::Exception::ERR_CANNOT_WRITE_TO_FILE, description,
        "DamagedEntryGuard::resourceStreamOpened", __FILE__, __LINE__);
}

void DamagedEntryGuard::scriptParseStarted(const Ogre::String& scriptName, bool& skipThisScript)
{
    // Asked before the manager opens it: a script it cannot read would be passed over unnamed.
    // What is read here stays in the archive's cache for the manager's own read.
    const std::string description = ResourceLocator::describeUnreadable(scriptName);
    if (description.empty()) {
        return;
    }
    skipThisScript = true;
    if (addOnce(mSkipped, description)) {
        logWarning("Warning: " + description + " What it defines is left out.");
    }
}

} // namespace tolva
