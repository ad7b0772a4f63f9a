/*
 * Keeps a tree of objects in which each one knows its parent and lists its children, and lets
 * subclasses update it from the root down. The public calls addChild, removeChild and setParent
 * check the move, then change both ends. childAttaching, childDetaching, parentAttaching and
 * parentDetaching each change one end only, so the two sides do not call each other back without
 * end. Deleting a node frees its children, which become roots, and takes it out of its parent's
 * list. A static emission depth delays the deletion of made objects until the outermost KeptAlive
 * ends, so an object is not freed while a call is running on it.
 */
#include "core/Hierarchical.h"

#include "core/LogLine.h"

#include <algorithm>
#include <string>

namespace tolva {

namespace {

const char* const SELF_CHILD = "Warning: Attempt to add a hierarchical as a child of itself.";
const char* const ANCESTOR_CHILD = "Warning: Attempt to add an ancestor of a hierarchical as its child.";
const std::string TOO_DEEP
    = "Warning: Attempt to make a hierarchy deeper than " + std::to_string(Hierarchical::MaxDepth) + " levels.";

} // namespace

// Checks run from cheapest to costliest, and the subclass hook _mayJoin runs last. This changes
// only this side's list; the caller sets the child's parent.
bool Hierarchical::rawAddChild(Hierarchical* child)
{
    if (!child) {
        logWarning("Warning: Attempt to add a null child to a hierarchical.");
        return false;
    }
    if (child == this) {
        logWarning(SELF_CHILD);
        return false;
    }
    if (lists(child)) {
        logWarning("Warning: Attempt to add a child to a parent twice.");
        return false;
    }
    // A cycle would make update recurse forever.
    if (child->isAncestorOf(this)) {
        logWarning(ANCESTOR_CHILD);
        return false;
    }
    if (!fitsBelow(this, child)) {
        logWarning(TOO_DEEP);
        return false;
    }
    if (!child->_mayJoin(this)) {
        return false;
    }
    mChildren.push_back(child);
    return true;
}

bool Hierarchical::rawRemoveChild(Hierarchical* child)
{
    const auto found = std::find(mChildren.begin(), mChildren.end(), child);
    if (found == mChildren.end()) {
        logWarning("Warning: Attempt to a remove a child that is not of this parent.");
        return false;
    }
    mChildren.erase(found);
    return true;
}

// Called after the new parent has listed this object. Leaving out the check against parent would
// make a re-attach to the same parent remove the entry that was just added.
void Hierarchical::parentAttaching(Hierarchical* parent)
{
    // The new parent has just listed this object; only a different old parent must let go.
    if (mParent && mParent != parent) {
        mParent->childDetaching(this);
    }
    mParent = parent;
}

void Hierarchical::parentDetaching()
{
    mParent = nullptr;
}

// Lists the child without touching its mParent, which setParent has already set. A refusal only
// logs, and setParent finds it by checking lists().
void Hierarchical::childAttaching(Hierarchical* child)
{
    rawAddChild(child);
}

void Hierarchical::childDetaching(Hierarchical* child)
{
    rawRemoveChild(child);
}

Hierarchical::DestructionObserver Hierarchical::msDestructionObserver = nullptr;
Hierarchical::LifeHold Hierarchical::msLifeHold = nullptr;
Hierarchical::LifeRelease Hierarchical::msLifeRelease = nullptr;
Hierarchical::MadeDeletion Hierarchical::msMadeDeletion = nullptr;

// Children are freed, not deleted. The copy guards the loop in case a parentDetaching override
// touches this list.
Hierarchical::~Hierarchical()
{
    if (msDestructionObserver) {
        msDestructionObserver(this);
    }
    const std::vector<Hierarchical*> children = mChildren;
    for (Hierarchical* child : children) {
        child->parentDetaching();
    }
    mChildren.clear();
    if (mParent) {
        mParent->childDetaching(this);
        mParent = nullptr;
    }
}

namespace {

/// How many KeptAlive live now: emissions nest (a slot's call may emit again).
unsigned int gEmissionDepth = 0;
/// Made objects let go of while an emission ran; made on the first. Never destroyed: objects may
/// be deleted after static destruction has begun.
std::vector<Hierarchical*>* gLetGo = nullptr;

} // namespace

// Called while no emission runs, the object is deleted at once. Otherwise it waits in gLetGo until
// the outermost KeptAlive ends. Clearing mLifeKeeper first makes hold() stop at this object from
// then on.
void Hierarchical::_deleteMade(Hierarchical* made)
{
    if (!made) {
        return;
    }
    made->mLifeKeeper = nullptr;
    if (gEmissionDepth == 0) {
        delete made;
        return;
    }
    if (!gLetGo) {
        gLetGo = new std::vector<Hierarchical*>;
    }
    gLetGo->push_back(made);
}

// Follows the mLifeKeeper chain to its end, so the object that is held is the one that owns the
// lifetime. It gives null when there is no object or no hold hook, and the destructor then skips
// the release.
void* Hierarchical::KeptAlive::hold(const Hierarchical* object)
{
    if (!object || !msLifeHold) {
        return nullptr;
    }
    while (object->mLifeKeeper) {
        object = object->mLifeKeeper;
    }
    return msLifeHold(object);
}

Hierarchical::KeptAlive::KeptAlive(const Hierarchical* first, const Hierarchical* second)
    : mFirst(hold(first))
    , mSecond(hold(second))
{
    ++gEmissionDepth;
}

// Releases in reverse order of holding. Only the outermost scope, when the depth drops to 0,
// deletes what was let go.
Hierarchical::KeptAlive::~KeptAlive()
{
    if (mSecond) {
        msLifeRelease(mSecond);
    }
    if (mFirst) {
        msLifeRelease(mFirst);
    }
    if (--gEmissionDepth > 0 || !gLetGo) {
        return;
    }
    // A deletion may let go of more made objects; with no emission running they go at once.
    while (!gLetGo->empty()) {
        Hierarchical* made = gLetGo->back();
        gLetGo->pop_back();
        // Each deletion may push more entries, so the loop pops one at a time until the list is
        // empty.
        msMadeDeletion ? msMadeDeletion(made) : delete made;
    }
}

// With ascend set, the call first climbs to the root, so nodes update parents first. For example,
// with root R above A above B, B.update(false, true) runs updateOnce on R, then A, then B. With
// descend also set, R updates its whole subtree, which includes B.
void Hierarchical::update(bool descend, bool ascend)
{
    if (ascend && mParent) {
        mParent->update(descend, true);
        if (!descend) {
            updateOnce();
        }
        return;
    }
    updateOnce();
    if (!descend) {
        return;
    }
    // A copy: an update may rearrange the tree.
    const std::vector<Hierarchical*> children = mChildren;
    for (Hierarchical* child : children) {
        child->update(true, false);
    }
}

bool Hierarchical::isRoot() const
{
    return mParent == nullptr;
}

Hierarchical* Hierarchical::getParent() const
{
    return mParent;
}

void Hierarchical::setParent(Hierarchical* parent)
{
    if (parent == mParent) {
        return;
    }
    // Refused before leaving the old parent, so a refused move changes nothing.
    if (parent == this) {
        logWarning(SELF_CHILD);
        return;
    }
    if (parent && isAncestorOf(parent)) {
        logWarning(ANCESTOR_CHILD);
        return;
    }
    if (parent && !fitsBelow(parent, this)) {
        logWarning(TOO_DEEP);
        return;
    }
    if (mParent) {
        mParent->childDetaching(this);
    }
    mParent = parent;
    if (parent) {
        parent->childAttaching(this);
        // A parent whose hooks refused the object must not be recorded.
        if (mParent == parent && !parent->lists(this)) {
            mParent = nullptr;
        }
    }
}

bool Hierarchical::isLeaf() const
{
    return mChildren.empty();
}

bool Hierarchical::addChild(Hierarchical* child)
{
    if (!rawAddChild(child)) {
        return false;
    }
    child->parentAttaching(this);
    return true;
}

bool Hierarchical::removeChild(Hierarchical* child)
{
    if (!rawRemoveChild(child)) {
        return false;
    }
    child->parentDetaching();
    return true;
}

bool Hierarchical::isAncestorOf(const Hierarchical* other) const
{
    // Starts at other's parent, so an object is never its own ancestor, and a null other gives
    // false.
    for (const Hierarchical* node = other ? other->mParent : nullptr; node; node = node->mParent) {
        if (node == this) {
            return true;
        }
    }
    return false;
}

// Depth counts the levels from the root down to parent, plus each level of child's subtree. For
// example, a root parent and a child with one level of children give 1, then 2, then 3, and this
// fails when MaxDepth is below 3.
bool Hierarchical::fitsBelow(const Hierarchical* parent, const Hierarchical* child)
{
    unsigned int depth = 1;
    for (const Hierarchical* node = parent; node->mParent; node = node->mParent) {
        ++depth;
    }
    // The child's subtree, level by level, without recursion.
    std::vector<const Hierarchical*> level(1, child);
    std::vector<const Hierarchical*> next;
    while (!level.empty()) {
        if (++depth > MaxDepth) {
            return false;
        }
        next.clear();
        for (const Hierarchical* node : level) {
            next.insert(next.end(), node->mChildren.begin(), node->mChildren.end());
        }
        level.swap(next);
    }
    return true;
}

bool Hierarchical::lists(const Hierarchical* child) const
{
    return std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end();
}

} // namespace tolva
