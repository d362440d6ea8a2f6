import { describe, expect, it } from "vitest";
import { t } from "../../../i18n";
import { failureKey, mapAssistantFailure, mapStreamErrorText } from "./failures";

describe("failure texts by status and code", () => {
  it("take the first matching rule of the table", () => {
    const cases: [number, string | undefined, string, number?][] = [
      [401, undefined, "ai.error_session_expired"],
      [500, "unauthorized", "ai.error_session_expired"],
      [401, "wallet_empty", "ai.error_session_expired"],
      [400, "invalid_effort", "ai.error_invalid_effort"],
      [402, "invalid_effort", "ai.error_invalid_effort"],
      [404, "model_unavailable", "ai.error_model_unavailable"],
      [503, undefined, "ai.error_generic", 503],
      [503, "wallet_empty", "ai.error_generic", 503],
      [500, "unavailable", "ai.error_generic", 500],
      [402, undefined, "ai.error_no_credit"],
      [400, "insufficient_funds", "ai.error_no_credit"],
      [403, "wallet_empty", "ai.error_no_credit"],
      [403, undefined, "ai.error_forbidden"],
      [429, undefined, "ai.error_rate_limited"],
      [429, "something_else", "ai.error_rate_limited"],
      [500, undefined, "ai.error_generic", 500],
      [404, "not_found", "ai.error_generic", 404],
    ];
    for (const [status, code, key, shownStatus] of cases) {
      expect(failureKey(status, code), `${status} ${code}`).toEqual(
        shownStatus === undefined ? { key } : { key, status: shownStatus },
      );
    }
  });

  it("read the code from the error body, and ignore a body that is not JSON", async () => {
    const json = (status: number, body: unknown) =>
      new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
    await expect(mapAssistantFailure(json(400, { error: { code: "wallet_empty" } }))).resolves.toMatchObject({
      message: t("ai.error_no_credit"),
    });
    await expect(mapAssistantFailure(json(400, { error: "wallet_empty" }))).resolves.toMatchObject({
      key: "ai.error_generic",
      message: t("ai.error_generic", { status: 400 }),
    });
    await expect(mapAssistantFailure(new Response("<html>busy</html>", { status: 503 }))).resolves.toMatchObject({
      key: "ai.error_generic",
      status: 503,
    });
    expect(t("ai.error_generic", { status: 503 })).toContain("503");
  });
});

describe("streamed error texts", () => {
  it("are recognised by their words, kept when already a known text, else generic with 502", () => {
    const cases: [string, string][] = [
      ["upstream said 402", "ai.error_no_credit"],
      ["Payment required (402).", "ai.error_no_credit"],
      ["error 4021", "ai.error_generic"],
      ["Insufficient Funds", "ai.error_no_credit"],
      ["insufficient_credit", "ai.error_no_credit"],
      ["INSUFFICIENT-BALANCE on account", "ai.error_no_credit"],
      ["the wallet  empty", "ai.error_no_credit"],
      ["wallet_exhausted", "ai.error_no_credit"],
      ["insufficientfunds", "ai.error_generic"],
      ["HTTP 429 from provider", "ai.error_rate_limited"],
      ["Rate limit reached", "ai.error_rate_limited"],
      ["rate_limit", "ai.error_rate_limited"],
      ["ratelimit", "ai.error_generic"],
      ["model crashed", "ai.error_generic"],
      ["", "ai.error_generic"],
    ];
    for (const [text, key] of cases) expect(mapStreamErrorText(text).key, text).toBe(key);
    for (const key of [
      "ai.error_no_credit",
      "ai.error_rate_limited",
      "ai.error_session_expired",
      "ai.error_forbidden",
      "ai.error_invalid_effort",
      "ai.error_model_unavailable",
    ]) {
      expect(mapStreamErrorText(t(key)).key).toBe(key);
    }
    expect(mapStreamErrorText("model crashed").message).toBe(t("ai.error_generic", { status: 502 }));
  });
});
