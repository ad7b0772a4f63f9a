// The shipped level's picture in its first seconds, where the sphere rests at its start: what its
// ribbon trail draws lies at the sphere. The renderer's clock (the trail's fading) follows the
// game's frames.
#include "GameFixture.h"
#include "LevelPicture.h"

#include <OgreCamera.h>
#include <OgreControllerManager.h>
#include <OgreRibbonTrail.h>
#include <OgreSceneManager.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace tolva::test {
namespace {

const float FrameSeconds = 0.02f;

class LevelTrailTest : public GameFixture {
protected:
    void SetUp() override { start({}); }

    Ogre::RenderWindow& window() { return *mEngine->getGraphics()->getWindow(); }
};

/// The window's rectangle (left, top, right, bottom) that holds the picture of every point within
/// reach of the centre: the projection of the cube around that ball.
std::vector<float> reachOnScreen(
    const Ogre::Camera& camera, const Ogre::Vector3& centre, float reach, float width, float height)
{
    const Ogre::Matrix4 project = camera.getProjectionMatrix() * camera.getViewMatrix();
    std::vector<float> box = {width, height, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const Ogre::Vector3 point = centre
            + Ogre::Vector3(corner & 1 ? reach : -reach, corner & 2 ? reach : -reach, corner & 4 ? reach : -reach);
        const Ogre::Vector4 clip = project * Ogre::Vector4(point.x, point.y, point.z, 1.0f);
        if (clip.w <= 0.0f) {
            return {0.0f, 0.0f, width, height};
        }
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * width;
        const float y = (1.0f - clip.y / clip.w) * 0.5f * height;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
    return box;
}

TEST_F(LevelTrailTest, TheSphereTrailStartsAtTheSphere)
{
    ASSERT_EQ("", mStartError) << python().getErrorString();
    Ogre::ControllerManager::getSingleton().setFrameDelay(FrameSeconds);
    // The window draws only the frames looked at, so that the sanitized build's slow renderer fits.
    window().setActive(false);
    Ogre::RibbonTrail* trail = mEngine->getGraphics()->getSceneManager()->getRibbonTrail("Level Sphere Trail");
    const Ogre::Camera& eye = *mEngine->getGraphics()->getCamera();
    PlaySphere& sphere = *game().getPlaySphere();
    Ogre::Vector3 last = sphere.getPosition();
    float travelled = 0.0f;
    std::string far;
    for (int frame = 1; frame <= 150; ++frame) {
        mEngine->frame(FrameSeconds);
        travelled += last.distance(sphere.getPosition());
        last = sphere.getPosition();
        if (frame != 1 && frame % 10 != 0) {
            continue;
        }
        std::vector<std::uint8_t> trailed;
        drawnWithObject(
            window(), *mEngine->getGraphics()->getSceneManager(), [&](bool shown) { trail->setVisible(shown); },
            trailed);
        // The trail reaches no farther from the sphere's middle than the sphere's radius, the
        // trail's width and the way the sphere came.
        const int width = static_cast<int>(window().getWidth());
        const int height = static_cast<int>(window().getHeight());
        const std::vector<float> reach
            = reachOnScreen(eye, last, 1.0f + trail->getInitialWidth(0) + travelled, float(width), float(height));
        int outside = 0;
        int lit = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool drawn = trailed[static_cast<std::size_t>(y) * width + x];
                lit += drawn;
                outside += drawn && (x < reach[0] || x > reach[2] || y < reach[1] || y > reach[3]);
            }
        }
        if (outside > 0) {
            std::ostringstream line;
            line << "\n  at " << frame * FrameSeconds << " s: " << outside << " of " << lit
                 << " pixels of the trail lie beyond (" << reach[0] << ", " << reach[1] << ")-(" << reach[2] << ", "
                 << reach[3] << "), the sphere at " << last;
            far += line.str();
        }
    }
    EXPECT_EQ("", far);
}

} // namespace
} // namespace tolva::test
