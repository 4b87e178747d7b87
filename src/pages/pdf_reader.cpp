// A PDF page to SVG through poppler's glib binding and a cairo SVG surface kept in memory. The
// surface is made in points, the page's own unit, with the document unit "pt", so the SVG's
// width and height are the page's physical size and its viewBox is the PDF's user space.
#include "pages/pdf_reader.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <poppler.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace stamp::pages {
namespace {

struct Unref {
  void operator()(PopplerDocument* d) const { g_object_unref(d); }
  void operator()(PopplerPage* p) const { g_object_unref(p); }
  void operator()(GBytes* b) const { g_bytes_unref(b); }
  void operator()(GError* e) const { g_error_free(e); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

struct Sink {
  std::vector<uint8_t>* out;
  bool tooLong = false;
};

cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
  Sink& sink = *static_cast<Sink*>(closure);
  if (sink.out->size() + length > kMaxPdfSvgBytes) {
    sink.tooLong = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  sink.out->insert(sink.out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::string OpenError(const GError* e) {
  if (e != nullptr && e->domain == POPPLER_ERROR && e->code == POPPLER_ERROR_ENCRYPTED)
    return "the PDF is encrypted (a PDF that needs a password is not read)";
  if (e != nullptr && e->domain == POPPLER_ERROR && e->code == POPPLER_ERROR_DAMAGED)
    return "the PDF is damaged or cut short";
  return std::string("the PDF cannot be read") + (e != nullptr && e->message != nullptr ? std::string(" (") + e->message + ")" : "");
}

std::string Mm(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", points * 25.4 / 72);
  return text;
}

}  // namespace

bool PdfPageToSvg(const std::vector<uint8_t>& pdf, int page, std::vector<uint8_t>& svg, int& pageCount,
                  std::string& error) {
  svg.clear();
  pageCount = 0;
  // The bytes are borrowed for as long as the document lives.
  Owned<GBytes> bytes(g_bytes_new_static(pdf.data(), pdf.size()));
  GError* raw = nullptr;
  Owned<PopplerDocument> doc(poppler_document_new_from_bytes(bytes.get(), nullptr, &raw));
  Owned<GError> failure(raw);
  if (!doc) {
    error = OpenError(failure.get());
    return false;
  }
  pageCount = poppler_document_get_n_pages(doc.get());
  if (pageCount <= 0) {
    error = "the PDF has no pages";
    return false;
  }
  if (page < 1 || page > pageCount) {
    error = "the PDF has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages") + ", no page " +
            std::to_string(page);
    return false;
  }
  Owned<PopplerPage> p(poppler_document_get_page(doc.get(), page - 1));
  if (!p) {
    error = "page " + std::to_string(page) + " of the PDF cannot be read";
    return false;
  }
  double w = 0, h = 0;
  poppler_page_get_size(p.get(), &w, &h);
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) {
    error = "page " + std::to_string(page) + " of the PDF has no size";
    return false;
  }
  if (w > kMaxPdfPagePoints || h > kMaxPdfPagePoints) {
    error = "page " + std::to_string(page) + " of the PDF is " + Mm(w) + " x " + Mm(h) +
            " mm, larger than a PDF page can be (" + Mm(kMaxPdfPagePoints) + " mm on a side)";
    return false;
  }
  Sink sink{&svg};
  {
    Owned<cairo_surface_t> surface(cairo_svg_surface_create_for_stream(Write, &sink, w, h));
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    {
      Owned<cairo_t> cr(cairo_create(surface.get()));
      poppler_page_render_for_printing(p.get(), cr.get());
    }
    cairo_surface_finish(surface.get());
    if (sink.tooLong) {
      error = "page " + std::to_string(page) + " of the PDF draws more than " +
              std::to_string(kMaxPdfSvgBytes >> 20) + " MB of vectors";
      svg.clear();
      return false;
    }
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      error = std::string("page ") + std::to_string(page) + " of the PDF cannot be drawn (" +
              cairo_status_to_string(cairo_surface_status(surface.get())) + ")";
      svg.clear();
      return false;
    }
  }
  return true;
}

}  // namespace stamp::pages

// cairo keeps the faces of the fonts it has drawn with in static caches for the life of the
// process (its own reset at exit asserts while poppler still holds a face). A leak checker, when
// the program is built with one, is told so; otherwise this is never called.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcairo.so\n"; }
