import { describe, expect, it } from "vitest";
import { checkModels } from "./models";

describe("the models list", () => {
  it("keeps only usable entries, with their known efforts and a well-formed version", () => {
    const data = [
      { id: "m1", name: "Orvel", version: "4.1", description: "Fast", efforts: ["low", "high", "low", "turbo"] },
      { id: "m1", name: "Second with the same id" },
      { id: "m2", name: "Only unknown efforts", efforts: ["turbo", "ultra"] },
      { id: "m3", name: "Long version", version: "1.234567890" },
      { id: "m4", name: "Letter first", version: "v1" },
      { id: "m5", name: "Unavailable", available: false },
      { id: "m6", name: "Available", available: true, efforts: "high", description: 5 },
      { id: " ", name: "Blank id" },
      { id: "m7", name: "" },
      { id: 8, name: "Number id" },
      "m9",
      null,
      ["m10"],
      { id: "m11", name: "Empty efforts", efforts: [] },
      { id: "m12", name: "Eight", version: "1.2-rc.3" },
    ];
    expect(checkModels(data)).toEqual([
      { id: "m1", name: "Orvel", version: "4.1", description: "Fast", efforts: ["low", "high"] },
      { id: "m3", name: "Long version" },
      { id: "m4", name: "Letter first" },
      { id: "m6", name: "Available" },
      { id: "m12", name: "Eight", version: "1.2-rc.3" },
    ]);
  });

  it("is empty for a body without a list", () => {
    for (const data of [undefined, null, {}, "m1", 3]) expect(checkModels(data)).toEqual([]);
  });
});
