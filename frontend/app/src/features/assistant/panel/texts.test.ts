import { describe, expect, it } from "vitest";
import { panelText, statusText } from "./texts";

describe("counted panel texts", () => {
  it.each([
    ["it", "meterTokens", { count: "1" }, "1 token"],
    ["en", "meterTokens", { count: "1" }, "1 token"],
    ["en", "meterTokens", { count: "2" }, "2 tokens"],
    ["en", "meterTokens", { count: "1.2k" }, "1.2k tokens"],
    ["de", "meterTokens", { count: "1" }, "1 Token"],
    ["de", "meterTokens", { count: "12k" }, "12k Tokens"],
    ["fr", "meterTokens", { count: "1" }, "1 jeton"],
    ["fr", "meterTokens", { count: "3" }, "3 jetons"],
    ["en", "storage_trimmed", { n: 1 }, "Storage is full: the oldest conversation was deleted."],
    ["en", "storage_trimmed", { n: 3 }, "Storage is full: the 3 oldest conversations were deleted."],
    ["it", "storage_trimmed", { n: 1 }, "Spazio di archiviazione pieno: eliminata la conversazione più vecchia."],
    ["es", "usingToolsParallel", { count: 2 }, "Usando 2 herramientas…"],
  ])("%s %s %j", (locale, key, values, shown) => {
    expect(panelText(locale, key, values)).toBe(shown);
    expect(statusText(locale, key, values)).toBe(shown);
  });
});
