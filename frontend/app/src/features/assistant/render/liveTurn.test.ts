import { describe, expect, it } from "vitest";
import { applyEvent, startTurn, type TurnLiveState } from "./liveTurn";
import type { StreamEvent } from "../panel/service";

function run(events: [number, StreamEvent][]): TurnLiveState {
  return events.reduce((s, [at, e]) => applyEvent(s, e, at), startTurn("P:c", 1000));
}

describe("live turn state", () => {
  it("records the thinking time and a writing stage at the first text", () => {
    const s = run([
      [1400, { type: "delta", text: "" }],
      [1500, { type: "delta", text: "Ciao" }],
      [1600, { type: "delta", text: " mondo" }],
    ]);
    expect(s.streamText).toBe("Ciao mondo");
    expect(s.thinkMs).toBe(500);
    expect(s.stages.map((x) => x.task)).toEqual(["thinking", "writing"]);
  });

  it("groups tools that run side by side, with the first one pulled into the group", () => {
    const s = run([
      [1100, { type: "tool", status: "running", name: "search", id: "a" }],
      [1200, { type: "tool", status: "running", name: "fetch", id: "b" }],
      [1300, { type: "tool", status: "done", name: "search", id: "a" }],
      [1400, { type: "tool", status: "done", name: "fetch", id: "b" }],
      [1500, { type: "tool", status: "running", name: "later", id: "c" }],
    ]);
    const tools = s.stages.filter((x) => x.task === "tool");
    expect(tools.map((x) => [x.label, x.groupId])).toEqual([
      ["search", "g1200"],
      ["fetch", "g1200"],
      ["later", undefined],
    ]);
    expect(s.openTools).toBe(1);
  });

  it.each([
    ["the reply extends the stream", "Ciao", "Ciao mondo", "Ciao mondo"],
    ["the stream extends the reply", "Ciao mondo", "Ciao", "Ciao mondo"],
    ["nothing streamed", "", "Risposta", "Risposta"],
    ["the two disagree", "Uno", "Due", "Uno"],
  ])("done: %s", (_name, streamed, reply, shown) => {
    const events: [number, StreamEvent][] = streamed ? [[1100, { type: "delta", text: streamed }]] : [];
    const s = run([...events, [1200, { type: "done", reply, usage: { promptTokens: 3, completionTokens: 4 } }]]);
    expect(s.streamText).toBe(shown);
    expect(s.isStreaming).toBe(false);
    expect(s.usage).toEqual({ promptTokens: 3, completionTokens: 4 });
  });
});
