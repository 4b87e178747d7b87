// EMF pages: enhanced metafiles read with libUEMF's record checks and played on the context.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pages/emf_canvas.h"

namespace stamp::pages {

// The page size from the header's frame (0.01 mm). Errors have no prefix.
bool ReadEmfFrame(const std::vector<uint8_t>& bytes, PageFrame& frame, std::string& error);

// Checks the record structure (every record's size inside the file) without playing anything.
bool CheckEmfRecords(const std::vector<uint8_t>& bytes, std::string& error);

// Plays the records on the context, the page placed by PageToDevice(dc, base): state, objects
// and drawing as the records say, records that cannot be played counted and listed once on the
// warnings stream. A page larger than the piece (unless fitted) or a file whose structure is
// broken (no header, a record that runs past the end) is an error; what came before a broken
// record stays on the context's page list.
bool DrawEmfPage(host::dc::DeviceContext& dc, const std::vector<uint8_t>& bytes, const XFORM& base,
                 const VectorPageOptions& options, VectorPageResult& result, std::string& error);

}  // namespace stamp::pages
