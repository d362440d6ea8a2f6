// What of an answer is read aloud: its Markdown reduced to the words (code left out), and the rule
// that says which answers are read at all.

/** The answer's text without code, heading marks, emphasis, quote marks and link targets. */
export function speakableText(markdown: string): string {
  return markdown
    .replace(/```[\s\S]*?```/g, "")
    .replace(/`[^`\n]*`/g, "")
    .replace(/^[ \t]*>[ \t]*/gm, "")
    .replace(/^#{1,6}[ \t]+/gm, "")
    .replace(/(\*{1,3})(?=\S)([^\n]*?\S)\1/g, "$2")
    .replace(/(?<!\w)(_{1,3})(?=\S)([^\n]*?\S)\1(?!\w)/g, "$2")
    .replace(/\[([^\]\n]*)\]\([^)\n]*\)/g, "$1")
    .trim();
}

export interface FinalAnswer {
  reply?: string;
  actionRequest?: unknown;
}

/**
 * The text to speak after the final answer of a user's turn, or null. Answers that ask for an
 * action are never spoken; the others are when read-aloud is on or the question was dictated.
 */
export function replyToSpeak(answer: FinalAnswer, readAloud: boolean, dictated: boolean): string | null {
  const reply = answer.reply ?? "";
  if (reply.trim() === "" || answer.actionRequest) return null;
  if (!readAloud && !dictated) return null;
  const text = speakableText(reply);
  return text === "" ? null : text;
}
