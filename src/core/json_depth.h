// A bound on how deeply a message nests arrays and objects, checked on the text before any JSON
// value is built. Copying, printing and comparing a JSON value recurse once per level, so a value
// nested a hundred thousand levels deep overflows a thread's stack; the messages of the
// application nest three levels at most (the page's envelope, a command's arguments, a record
// or list inside them), so a message past the limit is refused whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace quiva {

// The deepest nesting a message may have: the outermost array or object is level 1. Far above
// what any command takes, far below what a recursive copy of the value could not afford.
inline constexpr std::size_t kMaxJsonNesting = 64;

// The refusal of a message nested deeper than kMaxJsonNesting.
inline constexpr std::string_view kJsonTooDeepMessage =
    "Messaggio rifiutato: JSON annidato oltre 64 livelli";

// Whether `text` opens no more than `limit` arrays and objects inside one another. Brackets and
// braces inside strings (escaped quotes and backslashes included) do not count. It checks nesting
// only: a text that passes may still be malformed, and is parsed afterwards.
bool json_nesting_within(std::string_view text, std::size_t limit = kMaxJsonNesting);

}  // namespace quiva
