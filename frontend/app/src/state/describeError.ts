// Turns any error value, above all the {kind, code, message} records that native commands reject
// with, into the text shown to the user. Known codes and kinds show the page's own text; a native
// message shows only when neither has one.
import { hasTranslation, t } from "../i18n";

interface ErrorRecord {
  kind?: string;
  code?: string;
  message?: string;
}

const isText = (value: unknown): value is string => typeof value === "string";

function asRecord(value: object): ErrorRecord | null {
  const v = value as Record<string, unknown>;
  if (isText(v.kind) || isText(v.code) || isText(v.message)) {
    return {
      kind: isText(v.kind) ? v.kind : undefined,
      code: isText(v.code) ? v.code : undefined,
      message: isText(v.message) ? v.message : undefined,
    };
  }
  const entries = Object.entries(v);
  if (entries.length === 1) {
    const [name, message] = entries[0]!;
    if (isText(message)) return { kind: name, message };
  }
  return null;
}

export function describeError(error: unknown): string {
  if (isText(error)) return error;
  if (error !== null && typeof error === "object") {
    const record = asRecord(error);
    if (record) {
      for (const name of [record.code, record.kind]) {
        if (name && hasTranslation(`errors.${name}`)) return t(`errors.${name}`);
      }
      if (record.message) return record.message;
    }
    if (error instanceof Error && error.message) return error.message;
    const inner = (error as { error?: unknown }).error;
    if (inner !== null && (typeof inner === "object" || isText(inner))) {
      const text = describeError(inner);
      if (text) return text;
    }
    try {
      const json = JSON.stringify(error);
      if (json !== undefined) return json;
    } catch {
      // cyclic or otherwise unserialisable: fall through
    }
    return t("errors.unknown");
  }
  return String(error);
}

/** The prefix, ": " and the display text of the error. */
export function prefixError(prefix: string, error: unknown): string {
  return `${prefix}: ${describeError(error)}`;
}
