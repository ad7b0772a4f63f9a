/*
 * Gathers triangles from rendering-engine meshes into two flat arrays, three floats per vertex and
 * three indices per triangle, and builds a static triangle mesh from them. addEntity hands the
 * entity's mesh to addMesh, which picks sub-meshes for addSubMesh; that calls addVertices to
 * append transformed positions, then appends the sub-mesh's triangles with indices shifted past
 * every vertex added before. Calls add up, so several entities can be merged before
 * createStaticTriangleMesh is called.
 */
#include "platform/OdeEntityInformer.h"

#include "core/LogLine.h"
#include "platform/OdeTriangleMeshGeometry.h"

#include <OgreEntity.h>
#include <OgreHardwareBuffer.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreMesh.h>
#include <OgreSubMesh.h>

#include <string>
#include <utility>

namespace tolva::ode {

void EntityInformer::addEntity(Ogre::Entity* entity, const Ogre::Matrix4& transform, int subMesh)
{
    if (!entity) {
        logWarning("Warning: Attempt to add a null entity to an entity informer.");
        return;
    }
    addMesh(entity->getMesh().get(), transform, subMesh);
}

void EntityInformer::addMesh(const Ogre::Mesh* mesh, const Ogre::Matrix4& transform, int subMesh)
{
    if (!mesh) {
        return;
    }
    const int count = int(mesh->getNumSubMeshes());
    // -1 selects every sub-mesh; with 3 sub-meshes the indices -1, 0, 1 and 2 are taken, and
    // anything else is refused.
    if (subMesh >= count || subMesh < -1) {
        logWarning("Warning: Attempt to take sub-mesh " + std::to_string(subMesh) + " of a mesh with "
            + std::to_string(count) + " sub-meshes.");
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (subMesh == -1 || subMesh == i) {
            addSubMesh(mesh, mesh->getSubMesh(i), transform);
        }
    }
}

size_t EntityInformer::addVertices(const Ogre::VertexData* data, const Ogre::Matrix4& transform)
{
    // Index of the first vertex this call appends; it is returned even when nothing is added, so
    // the caller's offset stays right.
    const size_t first = mVertices.size() / 3;
    if (!data) {
        return first;
    }
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!element) {
        return first;
    }
    const Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    // Positions start at vertexStart and step by the whole vertex size, skipping other elements
    // interleaved in the same buffer.
    const auto* base = static_cast<const unsigned char*>(lock.pData) + data->vertexStart * buffer->getVertexSize();
    for (size_t i = 0; i < data->vertexCount; ++i) {
        float* position = nullptr;
        element->baseVertexPointerToElement(const_cast<unsigned char*>(base + i * buffer->getVertexSize()), &position);
        // Positions are stored already transformed, so the finished mesh needs no pose of its own
        // for this transform.
        const Ogre::Vector3 v = transform * Ogre::Vector3(position[0], position[1], position[2]);
        mVertices.push_back(v.x);
        mVertices.push_back(v.y);
        mVertices.push_back(v.z);
    }
    return first;
}

void EntityInformer::addSubMesh(const Ogre::Mesh* mesh, const Ogre::SubMesh* subMesh, const Ogre::Matrix4& transform)
{
    if (subMesh->operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST) {
        logWarning("Warning: A sub-mesh that is not a triangle list was left out of a triangle mesh.");
        return;
    }
    // Shared vertices are read once per sub-mesh that uses them; a mesh of a few sub-meshes
    // makes a few copies, which static level geometry can afford.
    const Ogre::VertexData* vertices = subMesh->useSharedVertices ? mesh->sharedVertexData : subMesh->vertexData;
    // Taken before any index is read: the sub-mesh's local index 2 after 10 earlier vertices
    // becomes 12.
    const size_t first = addVertices(vertices, transform);
    const Ogre::IndexData* indices = subMesh->indexData;
    if (!indices || indices->indexCount == 0 || !indices->indexBuffer) {
        return;
    }
    const Ogre::HardwareIndexBufferSharedPtr buffer = indices->indexBuffer;
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    // Index buffers hold 16- or 32-bit entries; the buffer's type decides how the raw data is
    // read.
    const bool wide = buffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
    // Missing vertex data gives a count of 0, so every triangle of that sub-mesh is dropped by the
    // range check.
    const size_t vertexCount = vertices ? vertices->vertexCount : 0;
    // A transform that mirrors (an odd number of negative scale factors) turns each triangle's
    // winding, and with it the side the simulation takes as its front, against what is drawn.
    const bool mirrored = transform.linear().Determinant() < 0;
    // Only whole triangles are read: 7 indices give 2 triangles and the last index is ignored.
    for (size_t i = 0; i + 2 < indices->indexCount; i += 3) {
        dTriIndex triangle[3];
        bool valid = true;
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = indices->indexStart + i + k;
            const size_t index
                = wide ? static_cast<const uint32_t*>(lock.pData)[at] : static_cast<const uint16_t*>(lock.pData)[at];
            // One index past the sub-mesh's vertices drops the whole triangle: with 4 vertices,
            // index 4 fails.
            valid = valid && index < vertexCount;
            triangle[k] = dTriIndex(first + index);
        }
        if (mirrored) {
            // Swapping two corners reverses the winding back, so the front face matches the
            // mirrored drawing.
            std::swap(triangle[1], triangle[2]);
        }
        if (valid) {
            mIndices.insert(mIndices.end(), triangle, triangle + 3);
        }
    }
}

TriangleMeshGeometry* EntityInformer::createStaticTriangleMesh(Space* space) const
{
    // The method is const, so the gathered data stays and more can be added for another mesh.
    return new TriangleMeshGeometry(mVertices, mIndices, space);
}

} // namespace tolva::ode
