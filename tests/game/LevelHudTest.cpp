// The shipped level's heads-up display in windows of several sizes: every word of its goal line
// and of its key line lies inside the window, wrapped where the line is longer than the window is
// wide, as the GUI lays the text out.
#include "GameFixture.h"

#include <CEGUI/CEGUI.h>
#include <CEGUI/falagard/WidgetLookManager.h>

#include <sstream>
#include <string>

#include "input/Gui.h"

namespace tolva::test {
namespace {

class LevelHudTest : public GameFixture {
protected:
    void SetUp() override
    {
        withGui = true;
        extraResources = "FileSystem=/usr/share/fonts/truetype/dejavu\n";
        start({});
        ASSERT_EQ("", mStartError) << python().getErrorString();
    }

    CEGUI::Window& root() { return *CEGUI::System::getSingleton().getDefaultGUIContext().getRootWindow(); }

    /// Where the text of the label runs past the label or the window (empty: nowhere).
    std::string overflow(const char* path, float screenWidth)
    {
        CEGUI::Window& label = *root().getChild(path);
        // The text as the label's look lays it out (wrapped or not) in the label's area.
        const CEGUI::WidgetLookFeel& look
            = CEGUI::WidgetLookManager::getSingleton().getWidgetLook(label.getLookNFeel());
        const CEGUI::TextComponent text = look.getImagerySection("Label").getTextComponentIterator().getCurrentValue();
        const CEGUI::Rectf area = label.getUnclippedOuterRect().get();
        const float width = text.getHorizontalTextExtent(label);
        const float height = text.getVerticalTextExtent(label);
        std::ostringstream fault;
        if (area.left() < 0.0f || area.right() > screenWidth) {
            fault << path << " spans " << area.left() << " to " << area.right() << " of " << screenWidth << "; ";
        }
        if (width > area.getWidth() || height > area.getHeight()) {
            fault << path << " needs " << width << " x " << height << " in " << area.getWidth() << " x "
                  << area.getHeight() << "; ";
        }
        return fault.str();
    }
};

TEST_F(LevelHudTest, EveryWordOfTheGoalAndKeyLinesLiesInsideTheWindow)
{
    for (const bool taken : {false, true}) {
        if (taken) {
            python().executeStatement(
                "import sys; sys.modules['scripts.level.Level'].current.showGoal('LevelGoalTaken.layout')");
        }
        for (const auto& size : {std::make_pair(800u, 600u), std::make_pair(400u, 500u)}) {
            mEngine->getGraphics()->setResolution(size.first, size.second, true);
            frames(2);
            const float screen = static_cast<float>(mEngine->getGraphics()->getResolution().first);
            ASSERT_EQ(size.first, screen);
            EXPECT_EQ("", overflow("LevelGoal/Line", screen) + overflow("LevelLevelHud/Keys", screen))
                << size.first << " x " << size.second << (taken ? ", gem taken" : "");
        }
    }
}

} // namespace
} // namespace tolva::test
