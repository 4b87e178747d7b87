// SVG pages: the document read with pugixml and drawn on the context through the same canvas as
// metafile pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pages/emf_canvas.h"

namespace stamp::pages {

// The page size from the root's width and height (mm, cm, in, pt, pc, px at 96 per inch; no unit
// is px), or its viewBox in px when they are missing. Errors have no prefix.
bool ReadSvgFrame(const std::vector<uint8_t>& bytes, PageFrame& frame, std::string& error);

// Checks that the document can be read (well-formed, an <svg> root, no entity declarations).
bool CheckSvgDocument(const std::vector<uint8_t>& bytes, std::string& error);

// As DrawEmfPage, for an SVG document; elements and features that are not drawn are listed once
// on the warnings stream.
bool DrawSvgPage(host::dc::DeviceContext& dc, const std::vector<uint8_t>& bytes, const XFORM& base,
                 const VectorPageOptions& options, VectorPageResult& result, std::string& error);

}  // namespace stamp::pages
