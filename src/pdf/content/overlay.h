// Painting over a page: what redaction boxes, flattened annotations and watermarks draw on top
// of the content a page already has.
//
// The page's old content streams run inside q ... Q, so that the overlay starts from the page's
// initial graphics state whatever the old content leaves behind, and the overlay's stream comes
// last: /Contents becomes [q, old streams ..., Q, overlay]. Items of an old /Contents array that
// are not streams (null, numbers, references to missing objects) draw nothing and are dropped;
// a page without content streams gets the overlay alone.
//
// The overlay's resources (a fragment such as << /Font << /Name ... >> >>, under names of the
// caller's own) join the page's resources without hiding anything the page used before: a
// page without /Resources gets a copy of what it inherits with the fragment merged in; a page
// whose /Resources is a dictionary, direct or shared by reference, gets the fragment merged
// into it (categories given by reference become direct copies first).
#pragma once

#include <string>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// The two one-operator streams that wrap a page's old content. One pair may serve every page
// of a document.
struct ContentWrap {
  QPDFObjectHandle save;     // "q\n"
  QPDFObjectHandle restore;  // "Q\n"
};

// New q and Q streams in `pdf`. QPDF may throw (the caller's qpdf_call catches it).
ContentWrap new_content_wrap(QPDF& pdf);

struct PageOverlay {
  std::string content;         // the overlay's content stream, as bytes
  QPDFObjectHandle resources;  // a resource fragment, or an uninitialised handle for none
};

// Adds `overlay` on top of `page` as described above; `wrap` gives the q and Q streams to use
// (null: a new pair). Errors: those of materialize_page_resources (resources.h) for a page that
// inherits its resources, QPDF's message for a shared resource dictionary it cannot fetch.
[[nodiscard]] Result<void> add_page_overlay(QPDF& pdf, QPDFObjectHandle page,
                                            const PageOverlay& overlay,
                                            const ContentWrap* wrap = nullptr);

}  // namespace quiva
