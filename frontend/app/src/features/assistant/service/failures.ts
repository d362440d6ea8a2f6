// The user texts of the service's failures: by status and error code for a failed response, by
// the words of the text for a streamed "error" event.
import { t } from "../../../i18n";

/** A failure of the assistant service; the message is the text shown to the user. */
export class AssistantError extends Error {
  constructor(
    readonly key: string,
    readonly status?: number,
  ) {
    super(t(key, status === undefined ? {} : { status }));
    this.name = "AssistantError";
  }
}

/** The text key (and status for the generic text) that a failed status and body code give. */
export function failureKey(status: number, code: string | undefined): { key: string; status?: number } {
  if (status === 401 || code === "unauthorized") return { key: "ai.error_session_expired" };
  if (code === "invalid_effort") return { key: "ai.error_invalid_effort" };
  if (code === "model_unavailable") return { key: "ai.error_model_unavailable" };
  if (status === 503 || code === "unavailable") return { key: "ai.error_generic", status };
  if (status === 402 || code === "insufficient_funds" || code === "wallet_empty") return { key: "ai.error_no_credit" };
  if (status === 403) return { key: "ai.error_forbidden" };
  if (status === 429) return { key: "ai.error_rate_limited" };
  return { key: "ai.error_generic", status };
}

async function errorCode(response: Response): Promise<string | undefined> {
  try {
    const body: unknown = await response.json();
    if (body && typeof body === "object" && "error" in body) {
      const error = (body as { error: unknown }).error;
      if (error && typeof error === "object" && "code" in error) {
        const code = (error as { code: unknown }).code;
        if (typeof code === "string") return code;
      }
    }
  } catch {
    // A body that is not JSON carries no code.
  }
  return undefined;
}

/** The error of a failed response, its body read for the error code. */
export async function mapAssistantFailure(response: Response): Promise<AssistantError> {
  const { key, status } = failureKey(response.status, await errorCode(response));
  return new AssistantError(key, status);
}

const WORD_START = "(?<![\\p{L}\\p{N}])";
const WORD_END = "(?![\\p{L}\\p{N}])";
const JOIN = "[\\s_-]+";
const NO_CREDIT = new RegExp(
  `${WORD_START}(?:402|insufficient${JOIN}(?:funds|credit|balance)|wallet${JOIN}(?:empty|exhausted))${WORD_END}`,
  "iu",
);
const RATE_LIMITED = new RegExp(`${WORD_START}(?:429|rate${JOIN}limit)${WORD_END}`, "iu");
const KEPT_KEYS = [
  "ai.error_no_credit",
  "ai.error_rate_limited",
  "ai.error_session_expired",
  "ai.error_forbidden",
  "ai.error_invalid_effort",
  "ai.error_model_unavailable",
];

/** The error that a streamed "error" event's text gives. */
export function mapStreamErrorText(text: string): AssistantError {
  if (NO_CREDIT.test(text)) return new AssistantError("ai.error_no_credit");
  if (RATE_LIMITED.test(text)) return new AssistantError("ai.error_rate_limited");
  const kept = KEPT_KEYS.find((key) => t(key) === text);
  if (kept) return new AssistantError(kept);
  return new AssistantError("ai.error_generic", 502);
}

export function isAbortError(error: unknown): boolean {
  return error instanceof DOMException
    ? error.name === "AbortError"
    : error instanceof Error && error.name === "AbortError";
}
