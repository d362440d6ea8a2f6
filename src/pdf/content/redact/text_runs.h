// Text runs of a content stream: a small interpreter of the graphics and text state measures
// every text-showing operation as a box in page space, and the operations whose text lies
// under given areas are rewritten so that the text is gone and everything after it keeps its
// place. Shared by redaction (glyph by glyph) and the text edit (whole runs).
//
// A run's box is the bounding box of its four transformed corners (rotated, skewed and mirrored
// text included): the run spans its advance along the baseline and, raised by the text rise,
// across it the glyphs' own extent for redaction (the font's ascent and descent, 0.8 em above
// and 0.2 em below the baseline where the font gives none) or, for the text edit, from 0.25 em
// below the baseline to 0.95 em above it. An area removes a glyph of a line along x or y when it
// meets its advance and covers a quarter of its extent across the line (or lies mostly on it,
// when it is thinner), so that an area drawn around a word leaves the lines above and below;
// turned text counts only when wholly inside, glyphs of turned text by any overlap. The state
// that q ... Q saves (the CTM and the text state parameters) is restored by Q. A marked-content
// sequence (BDC) around removed text loses its /ActualText, /Alt and /E entries, which would
// otherwise keep the text.
#pragma once

#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "pdf/content/content_stream.h"
#include "pdf/content/fonts.h"

namespace quiva {

// An area in the page's default user space (points): left, bottom, right, top.
struct AreaRect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
};

// Operations that a caller has already tied to an area: operation index -> area.
using OpAreaMap = std::unordered_map<std::size_t, AreaRect>;

// [a b c d e f]: (x, y) -> (a·x + c·y + e, b·x + d·y + f).
using Matrix = std::array<float, 6>;

// m × n in the PDF row-vector convention (m applied first).
Matrix multiply_matrix(const Matrix& m, const Matrix& n);

// Rewrites, in place, every text-showing operation (Tj, TJ, ' and ") inside BT ... ET whose
// text lies under an area, and returns how many were rewritten.
//
// With `whole_runs_only` false (redaction), a run contained in an area is replaced whole by a
// TJ that only moves the text position by the run's advance; a run that an area touches loses
// the glyphs under the area, rebuilt as a TJ whose numbers carry the removed widths so that the
// glyphs left stand where they stood. A run whose font has no widths in `fonts` is removed whole
// when an area touches it (measured at one em per byte). With `whole_runs_only` true (text
// edit), only runs contained in an area, or tied to one through `op_areas`, are removed, whole.
std::size_t locate_text_runs(std::vector<ContentOp>& ops, const std::vector<AreaRect>& areas,
                             OpAreaMap op_areas, bool whole_runs_only,
                             const FontMetricsTable& fonts);

// locate_text_runs without operations tied to areas.
std::size_t remove_text_under_areas(std::vector<ContentOp>& ops, const std::vector<AreaRect>& areas,
                                    bool whole_runs_only, const FontMetricsTable& fonts);

// The operations that replace a rewritten show operation with the TJ array `array`: TJ for Tj
// and TJ; T* then TJ for '; Tw, Tc (the operation's own first two operands), T* then TJ for ".
std::vector<ContentOp> build_replacement_ops(const ContentOp& op, QPDFObjectHandle array);

}  // namespace quiva
