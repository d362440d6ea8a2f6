import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { dispatchMenuCommand } from "../catalogue";
import { ToolDialogHost } from "../ToolDialogHost";

/** A folder on a fake disk behind the export command and the file-system plugin. */
function fakeDisk(bridge: FakeBridge, files: Record<string, string>, failing: { page?: number; rename?: string }) {
  const disk = new Map(Object.entries(files));
  bridge.handle("export_page_image", (args) => {
    const page = args.pageIndex as number;
    if (page === failing.page) return Promise.reject({ kind: "pdf", code: "pdf", message: "render limits" });
    disk.set(args.outputPath as string, `image of page ${page + 1}`);
    return args.outputPath;
  });
  bridge.handle("plugin:fs|exists", (args) => disk.has(args.path as string));
  bridge.handle("plugin:fs|rename", (args) => {
    const [from, to] = [args.oldPath as string, args.newPath as string];
    if (to === failing.rename || !disk.has(from)) return Promise.reject("failed to rename");
    disk.set(to, disk.get(from)!);
    disk.delete(from);
    return null;
  });
  bridge.handle("plugin:fs|remove", (args) => {
    if (!disk.delete(args.path as string)) return Promise.reject("failed to remove path");
    return null;
  });
  return disk;
}

async function exportAll(bridge: FakeBridge) {
  bridge.handle("plugin:dialog|open", () => "/out");
  render(
    <Tooltip.Provider>
      <ToolDialogHost />
    </Tooltip.Provider>,
  );
  act(() => dispatchMenuCommand("export"));
  await userEvent.click(await screen.findByLabelText("Tutte le pagine"));
  await userEvent.click(screen.getByRole("button", { name: "Sfoglia" }));
  await screen.findByDisplayValue("/out");
  await userEvent.click(screen.getByRole("button", { name: "Esporta" }));
}

describe("export as images", () => {
  const before = { "/out/report_p002.png": "an older image", "/out/notes.txt": "notes" };

  it.each([
    ["a page fails to render", { page: 2 }, "Non è stato possibile elaborare il PDF."],
    ["an image cannot take its name", { rename: "/out/report_p002.png" }, "failed to rename"],
  ])("when %s, the folder keeps only what it held before", async (_, failing, message) => {
    const bridge = await resetStoreWithTabs(["/d/report.pdf"], 4);
    const disk = fakeDisk(bridge, before, failing);
    await exportAll(bridge);
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(Object.fromEntries(disk)).toEqual(before);
    expect(screen.queryByText("Esportazione completata con successo.")).toBeNull();
  });

  it("a complete run puts every page under its name and leaves nothing else", async () => {
    const bridge = await resetStoreWithTabs(["/d/report.pdf"], 3);
    const disk = fakeDisk(bridge, before, {});
    await exportAll(bridge);
    expect(await screen.findByText("Esportazione completata con successo.")).toBeInTheDocument();
    expect(Object.fromEntries(disk)).toEqual({
      "/out/notes.txt": "notes",
      "/out/report_p001.png": "image of page 1",
      "/out/report_p002.png": "image of page 2",
      "/out/report_p003.png": "image of page 3",
    });
    expect(bridge.callsOf("export_page_image").map((a) => [a.pageIndex, a.scale])).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
    expect(useAppStore.getState().currentFile).toBe("/d/report.pdf");
  });
});
