// WMF pages: Windows metafiles (placeable or plain) read with libUEMF's record checks and played
// on the context by the same player as EMF pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pages/emf_canvas.h"

namespace stamp::pages {

// The page size: the placeable header's box in its units per inch; a plain file's first window
// origin and extent, at 1440 units per inch. Errors have no prefix.
bool ReadWmfFrame(const std::vector<uint8_t>& bytes, PageFrame& frame, std::string& error);

// Checks the record structure (every record's size inside the file) without playing anything.
bool CheckWmfRecords(const std::vector<uint8_t>& bytes, std::string& error);

// As DrawEmfPage, for a WMF.
bool DrawWmfPage(host::dc::DeviceContext& dc, const std::vector<uint8_t>& bytes, const XFORM& base,
                 const VectorPageOptions& options, VectorPageResult& result, std::string& error);

}  // namespace stamp::pages
