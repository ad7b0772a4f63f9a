// What the window shows of one object of the level: the frame is drawn again at once, as it is and
// without the object, and the pixels that differ are the object's (or its shadow's). Particles are
// left out of both drawings, as they move with every drawing.
#pragma once

#include <OgrePixelFormat.h>
#include <OgreRenderWindow.h>
#include <OgreSceneManager.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tolva::test {

struct LevelPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

/// The play sphere's dark blue bands, lit or in shade (not the pale blue of the sky, the trail or
/// the field's marks), or its cream ones (yellower than the floor's lines, paler than the blocks).
inline bool isSphereColour(const std::uint8_t* p)
{
    const bool blue = p[2] >= 60 && p[2] > 2 * p[0] && p[2] * 10 > p[1] * 14 && p[0] < 90;
    const bool cream = p[0] > 150 && p[1] * 10 > p[0] * 8 && p[2] * 10 < p[0] * 8;
    return blue || cream;
}

inline void showParticles(Ogre::SceneManager& scene, bool shown)
{
    for (const auto& particles : scene.getMovableObjects("ParticleSystem")) {
        particles.second->setVisible(shown);
    }
}

inline LevelPicture drawnPicture(Ogre::RenderWindow& window)
{
    window.update();
    LevelPicture picture;
    picture.width = static_cast<int>(window.getWidth());
    picture.height = static_cast<int>(window.getHeight());
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    Ogre::PixelBox box(window.getWidth(), window.getHeight(), 1, Ogre::PF_BYTE_RGB, picture.rgb.data());
    window.copyContentsToMemory(box, box, Ogre::RenderTarget::FB_AUTO);
    return picture;
}

/// The frame as the window shows it (particles left out) and, in mask, which of its pixels the
/// object gives: one byte a pixel, set where the drawing without the object differs.
inline LevelPicture drawnWithObject(Ogre::RenderWindow& window, Ogre::SceneManager& scene,
    const std::function<void(bool)>& showObject, std::vector<std::uint8_t>& mask)
{
    const bool active = window.isActive();
    window.setActive(true);
    showParticles(scene, false);
    const LevelPicture shown = drawnPicture(window);
    showObject(false);
    const LevelPicture bare = drawnPicture(window);
    showObject(true);
    showParticles(scene, true);
    window.setActive(active);
    mask.assign(static_cast<std::size_t>(shown.width) * shown.height, 0);
    for (std::size_t pixel = 0; pixel < mask.size(); ++pixel) {
        const std::uint8_t* p = &shown.rgb[pixel * 3];
        const std::uint8_t* q = &bare.rgb[pixel * 3];
        mask[pixel] = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])}) > 8;
    }
    return shown;
}

} // namespace tolva::test
