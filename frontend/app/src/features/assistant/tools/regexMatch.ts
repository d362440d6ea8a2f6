// Matching a list of regular expressions against page texts. It runs on the UI thread for the
// built-in detectors and inside regexWorker.ts for expressions the model supplies, which may
// backtrack without end and are therefore run there under a time budget.

export interface RegexRequest {
  /** Expression sources; each is compiled with the flag "g". */
  patterns: string[];
  texts: string[];
}

/**
 * Per text, per pattern: the values found, in order (the first capture group when the expression
 * has one, else the whole match, trimmed; empty values dropped), or null for a pattern that does
 * not compile.
 */
export interface RegexReply {
  matches: (string[] | null)[][];
}

const compile = (source: string): RegExp | null => {
  try {
    return new RegExp(source, "g");
  } catch {
    return null;
  }
};

/** Whether an expression has at least one capturing group. */
const hasGroup = (re: RegExp) => new RegExp(`(?:${re.source})|`).exec("")!.length > 1;

export function matchValues(re: RegExp, text: string): string[] {
  const grouped = hasGroup(re);
  const values: string[] = [];
  for (const m of text.matchAll(re)) {
    const value = (grouped ? m[1] : m[0])?.trim();
    if (value) values.push(value);
  }
  return values;
}

export function handleRegexRequest(request: RegexRequest): RegexReply {
  const compiled = request.patterns.map(compile);
  return { matches: request.texts.map((text) => compiled.map((re) => (re ? matchValues(re, text) : null))) };
}
