// Stands between the rendering engine's loaders and resource entries that cannot be read. An
// archive hands out a null stream for a damaged entry; OGRE's own loaders (meshes, skeletons,
// textures) use it unchecked, and its script parsing (materials, particle templates) passes over
// it without a word. Installed on the resource group manager, the guard:
// - turns every null stream the manager opens into Ogre::IOException naming the entry and its
//   archive, so that a loader meets it as it meets a file it cannot read;
// - keeps each entry a loader needed as one the game cannot go on without. OGRE itself swallows
//   some of these failures (a mesh's skeleton, a material's texture), so the engine asks the
//   guard after each step (Engine::requireReadableEntries) and ends with the entries named;
// - skips a damaged script with one "Warning: " line naming it: the game goes on without what
//   the script defines.
// The engine owns one for as long as its graphics module's resource group manager lives.
#pragma once

#include <OgreResourceGroupManager.h>

#include <string>
#include <vector>

namespace tolva {

class DamagedEntryGuard : public Ogre::ResourceLoadingListener, public Ogre::ResourceGroupListener {
public:
    /// Installs the guard as the manager's loading listener and as one of its group listeners.
    explicit DamagedEntryGuard(Ogre::ResourceGroupManager& manager);
    /// Uninstalls it, if the manager still exists.
    ~DamagedEntryGuard() override;

    DamagedEntryGuard(const DamagedEntryGuard&) = delete;
    DamagedEntryGuard& operator=(const DamagedEntryGuard&) = delete;

    /// What the guard says of each entry a loader needed, in the order met, each once
    /// ("The entry '<name>' of '<archive>' (<type>) could not be read.").
    const std::vector<std::string>& getNeededEntries() const { return mNeeded; }
    /// The reason of a failure that ends the program, with the damaged entries met before it:
    /// the entries a loader needed are the reason (whatever failed after them followed from
    /// them); skipped scripts the reason does not name yet come before it.
    std::string nameIn(const std::string& reason) const;

    /// OGRE calls this with every stream its manager opened for a name, null ones included.
    /// @throw Ogre::IOException for a null stream
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
        Ogre::DataStreamPtr& stream) override;
    /// OGRE calls this before it opens and parses a script of a resource group.
    void scriptParseStarted(const Ogre::String& scriptName, bool& skipThisScript) override;

private:
    Ogre::ResourceGroupManager* mManager;
    std::vector<std::string> mNeeded;
    std::vector<std::string> mSkipped;
};

} // namespace tolva
