// Decodes the GUI's pictures (the imagesets' files) into textures of the rendering engine that
// the GUI library's textures then wrap. The library's own codecs hand the decoded pixels to the
// texture's loadFromMemory, which in the library's renderer for this rendering engine keeps a copy
// of every picture it uploads for the rest of the process: a quarter of a megabyte for each
// engine of a restart. Only for the GUI on the rendering engine's renderer.
#pragma once

#include <CEGUI/ImageCodec.h>

namespace tolva {

class GuiImageCodec : public CEGUI::ImageCodec {
public:
    GuiImageCodec();

    /// Decodes the picture with the rendering engine's codecs and makes it the texture's
    /// picture (the texture owns what is made for it).
    /// @return result, or null when the data is no picture the rendering engine can read
    CEGUI::Texture* load(const CEGUI::RawDataContainer& data, CEGUI::Texture* result) override;
};

} // namespace tolva
