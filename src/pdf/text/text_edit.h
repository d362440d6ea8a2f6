// apply_text_edits: the text of edited blocks replaced in place on one page.
//
// Each edit takes one of two routes. When exactly one text object of the page belongs to the
// edit (the one its rectangle, grown by 3 points, meets; or the nearest one when the rectangle
// meets none, but then only when its text is the edit's original text), its text matches and its
// font is neither a subset nor a symbol font, the engine exchanges the object's text and keeps
// its font, size, colour and position; the text is read back, and an object that does not
// show the new text is given its old text again. Every other edit is redrawn by
// rewrite_page_text_fallback (edit_fallback.h). The engine's changes are written first, then the
// fallback reads the file again and writes it once more; the engine lock is held throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "pdf/text/text_edit_payload.h"

namespace quiva {

using text::TextEditPayload;

namespace text {

// Whether text in a font of this base name must be redrawn rather than exchanged: its lower
// case holds "+" or one of "symbol", "dingbats", "wingdings", "cidfont", "identity".
bool font_needs_fallback(std::string_view font_name);

// The text with "\r\n" as "\n", split at runs of white space, the non-empty pieces joined by
// one space.
std::string normalized_trimmed_text(std::string_view text);

}  // namespace text

// apply_text_edits {path, pageIndex, edits}: null on success. The write check first; no edits:
// nothing opened. pdfium_unavailable() without the engine; the engine's text when the file
// cannot be opened; "Pagina N inesistente: ..."; "Testo troppo lungo nella modifica N: ..." for
// a new text longer than its block can show at 6 points (at least 2000 characters are always
// taken), checked before the file is opened; "Troppe modifiche per la pagina: ..." for more
// than two edits per text block of the page; "Impossibile sovrascrivere il file: " + cause when
// the engine's copy cannot replace the file; the fallback's errors.
[[nodiscard]] Result<void> apply_text_edits(std::string_view path, std::uint32_t page_index,
                                            const std::vector<TextEditPayload>& edits);

}  // namespace quiva
