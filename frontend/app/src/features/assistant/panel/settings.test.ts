import { describe, expect, it } from "vitest";
import { resolveRequest, startSettings, storedModel } from "./settings";
import type { ModelInfo } from "./service";

const P = "quiva_ai_dock:t:u:/d.pdf";

describe("mode and effort at start", () => {
  it.each([
    ["nothing stored", {}, "agent", "high", {}],
    ["the current key", { _mode_v2: "plan" }, "plan", "medium", {}],
    ["the older key with plan", { _mode: "plan" }, "plan", "high", { _mode: null, _mode_v2: "plan" }],
    ["the older key with info", { _mode: "info" }, "agent", "high", { _mode: null, _mode_v2: null }],
    ["a stored effort wins", { _mode_v2: "info", _effort: "max" }, "info", "max", {}],
    ["mode info stored, no effort", { _mode_v2: "info" }, "info", "medium", {}],
    ["mode bypass stored, no effort", { _mode_v2: "bypass" }, "bypass", "high", {}],
    ["an unknown effort is ignored", { _effort: "huge" }, "agent", "high", {}],
    [
      "both keys: the current one, older left",
      { _mode_v2: "plan", _mode: "bypass" },
      "plan",
      "medium",
      { _mode: "bypass" },
    ],
  ] as const)("%s", (_name, stored, mode, effort, after) => {
    for (const [suffix, value] of Object.entries(stored)) localStorage.setItem(P + suffix, value);
    expect(startSettings(P)).toEqual({ mode, effort });
    expect(localStorage.getItem(P + "_effort")).toBe(effort);
    for (const [suffix, value] of Object.entries(after)) expect(localStorage.getItem(P + suffix)).toBe(value);
  });
});

describe("a request's model and effort", () => {
  const models: ModelInfo[] = [
    { id: "orvel/fast", name: "Fast", efforts: ["low", "medium"] },
    { id: "orvel/deep", name: "Deep" },
  ];

  it.each([
    ["reduced to the model's levels", "orvel/fast", "max", "orvel/fast", "medium", true],
    ["offered level kept", "orvel/fast", "low", "orvel/fast", "low", false],
    ["a model without levels offers all", "orvel/deep", "max", "orvel/deep", "max", true],
    ["an unknown id falls to the first model", "gone/model", "high", "orvel/fast", "medium", true],
    ["no choice: the first model", null, "medium", "orvel/fast", "medium", false],
  ] as const)("%s", (_name, chosen, effort, model, sent, reasoning) => {
    const r = resolveRequest(chosen, effort, models);
    expect([r.model?.id, r.effort, r.reasoning]).toEqual([model, sent, reasoning]);
  });

  it("works without models", () => {
    expect(resolveRequest("x", "max", [])).toMatchObject({
      model: null,
      effort: "max",
      offered: ["low", "medium", "high", "max"],
    });
  });

  it("adopts a stored model only while the list offers it", () => {
    localStorage.setItem(P + "_model", "gone/model");
    expect(storedModel(P, models)).toBeNull();
    localStorage.setItem(P + "_model", "orvel/deep");
    expect(storedModel(P, models)).toBe("orvel/deep");
  });
});
