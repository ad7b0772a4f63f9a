#include "input/GuiImageCodec.h"

#include <CEGUI/RendererModules/Ogre/Texture.h>

#include <OgreCodec.h>
#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreImage.h>
#include <OgreResourceGroupManager.h>
#include <OgreTextureManager.h>

#include <algorithm>
#include <string>

#include "core/LogLine.h"

namespace tolva {

namespace {

/// The picture's file type, from its first bytes: the library hands over no file name.
Ogre::String pictureType(const CEGUI::RawDataContainer& data)
{
    const auto* bytes = reinterpret_cast<const char*>(data.getDataPtr());
    const std::size_t size = data.getSize();
    if (Ogre::Codec* codec = Ogre::Codec::getCodec(const_cast<char*>(bytes), std::min<std::size_t>(size, 32))) {
        return codec->getType();
    }
    const std::string start(bytes, std::min<std::size_t>(size, 8));
    if (start == "\x89PNG\r\n\x1a\n") {
        return "png";
    }
    if (start.compare(0, 3, "\xff\xd8\xff") == 0) {
        return "jpg";
    }
    if (start.compare(0, 2, "BM") == 0) {
        return "bmp";
    }
    return Ogre::String();
}

} // namespace

GuiImageCodec::GuiImageCodec()
    : CEGUI::ImageCodec("tolva GUI image codec")
{
    d_supportedFormat = "png jpg jpeg tga bmp";
}

CEGUI::Texture* GuiImageCodec::load(const CEGUI::RawDataContainer& data, CEGUI::Texture* result)
{
    auto* texture = dynamic_cast<CEGUI::OgreTexture*>(result);
    if (!texture) {
        return nullptr;
    }
    try {
        // The stream only reads the library's buffer, which stays the library's to free.
        Ogre::DataStreamPtr stream(OGRE_NEW Ogre::MemoryDataStream(
            const_cast<CEGUI::uint8*>(data.getDataPtr()), data.getSize(), false, true));
        Ogre::Image image;
        image.load(stream, pictureType(data));
        // As the library makes its own textures: no mipmaps, the picture's own pixel format.
        Ogre::TexturePtr picture = Ogre::TextureManager::getSingleton().loadImage(
            CEGUI::OgreTexture::getUniqueName(), Ogre::RGN_INTERNAL, image, Ogre::TEX_TYPE_2D, 0);
        texture->setOgreTexture(picture, true);
        return result;
    } catch (const Ogre::Exception& error) {
        logLine("Error: The GUI could not read a picture: " + error.getDescription());
        return nullptr;
    }
}

} // namespace tolva
