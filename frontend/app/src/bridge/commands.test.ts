import { describe, expect, it } from "vitest";
import * as commands from "./commands";
import { COMMAND_NAMES, PENDING_COMMAND_NAMES } from "./commands";
import { installFakeBridge } from "./fakeBridge";

type Wrapper = (args?: Record<string, unknown>) => Promise<unknown>;

const wrappers = Object.entries(commands as Record<string, unknown>).filter(
  (entry): entry is [string, Wrapper] => typeof entry[1] === "function",
);

describe("native command wrappers", () => {
  it("are one per listed name: each wrapper sends its own name, and every listed name has a wrapper", async () => {
    const bridge = installFakeBridge();
    for (const name of [...COMMAND_NAMES, ...PENDING_COMMAND_NAMES]) bridge.handle(name, () => null);
    const sent: Record<string, string> = {};
    for (const [fn, wrapper] of wrappers) {
      bridge.calls.length = 0;
      await wrapper({});
      expect(bridge.calls, fn).toHaveLength(1);
      sent[fn] = bridge.calls[0]!.cmd;
    }
    const names = Object.values(sent);
    expect(new Set(names).size, "two wrappers send the same command").toBe(names.length);
    expect([...names].sort()).toEqual([...COMMAND_NAMES, ...PENDING_COMMAND_NAMES].sort());
  });

  it("keep the list sorted, without repeats, and apart from the pending names", () => {
    expect([...COMMAND_NAMES]).toEqual([...new Set(COMMAND_NAMES)].sort());
    expect(COMMAND_NAMES.filter((name) => (PENDING_COMMAND_NAMES as readonly string[]).includes(name))).toEqual([]);
  });

  it("send the argument record unchanged and resolve with the native reply", async () => {
    const bridge = installFakeBridge({
      render_page: () => ({ data: "iVBO", width: 10, height: 20, page_index: 2 }),
      take_pending_file: () => "/d/a.pdf",
    });
    const args = { path: "/d/a.pdf", pageIndex: 2, options: { scale: 1.5, rotation: 0 } };
    await expect(commands.renderPage(args)).resolves.toEqual({ data: "iVBO", width: 10, height: 20, page_index: 2 });
    await expect(commands.takePendingFile()).resolves.toBe("/d/a.pdf");
    expect(bridge.calls).toEqual([
      { cmd: "render_page", args },
      { cmd: "take_pending_file", args: {} },
    ]);
  });
});
