// Text cuts that never split a surrogate pair: lengths count UTF-16 code units, and a cut that
// would fall between the two halves of a character moves one unit back.

export function cutAtCodePoint(text: string, max: number): string {
  if (text.length <= max) return text;
  if (max <= 0) return "";
  const last = text.charCodeAt(max - 1);
  const end = last >= 0xd800 && last <= 0xdbff ? max - 1 : max;
  return text.slice(0, end);
}
