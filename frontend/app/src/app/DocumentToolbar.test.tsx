import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { useAppStore } from "../state/appStore";
import { DocumentToolbar } from "./DocumentToolbar";
import { resetStoreWithTabs } from "./testStore";

const renderBar = () =>
  render(
    <Tooltip.Provider>
      <DocumentToolbar />
    </Tooltip.Provider>,
  );
const button = (name: RegExp) => screen.getByRole("button", { name });

describe("DocumentToolbar", () => {
  it.each([
    { page: 0, zoom: 1, prev: false, next: true, out: true, in: true },
    { page: 2, zoom: 1, prev: true, next: false, out: true, in: true },
    { page: 1, zoom: 0.25, prev: true, next: true, out: false, in: true },
    { page: 1, zoom: 3, prev: true, next: true, out: true, in: false },
  ])("page $page, zoom $zoom: enabled prev=$prev next=$next out=$out in=$in", async (c) => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    act(() => {
      useAppStore.getState().setCurrentPage(c.page);
      useAppStore.getState().setZoom(c.zoom);
    });
    renderBar();
    for (const [name, enabled] of [
      [/^Pagina precedente/, c.prev],
      [/^Pagina successiva/, c.next],
      [/^Riduci zoom/, c.out],
      [/^Aumenta zoom/, c.in],
    ] as const) {
      if (enabled) expect(button(name), String(name)).toBeEnabled();
      else expect(button(name), String(name)).toBeDisabled();
    }
  });

  it.each([
    { typed: "3", key: "{Enter}", page: 2 },
    { typed: "4", key: "{Enter}", page: 0 },
    { typed: "0", key: "{Enter}", page: 0 },
    { typed: "2.5", key: "{Enter}", page: 0 },
    { typed: "2", key: "{Escape}", page: 0 },
  ])("page field: $typed then $key goes to page index $page", async ({ typed, key, page }) => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    renderBar();
    await userEvent.click(screen.getByRole("button", { name: "Numero pagina" }));
    const field = screen.getByRole("spinbutton", { name: "Numero pagina" });
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}${key}`);
    expect(useAppStore.getState().currentPage).toBe(page);
    expect(screen.queryByRole("spinbutton")).toBeNull();
  });

  it.each([
    { typed: "150", zoom: 1.5 },
    { typed: "401", zoom: 1 },
    { typed: "9", zoom: 1 },
    { typed: "abc", zoom: 1 },
  ])("zoom field: $typed gives $zoom", async ({ typed, zoom }) => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    act(() => useAppStore.getState().setZoom(1));
    renderBar();
    await userEvent.click(screen.getByRole("button", { name: "Livello di zoom" }));
    const field = screen.getByRole("spinbutton", { name: "Livello di zoom" });
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}{Enter}`);
    expect(useAppStore.getState().zoom).toBe(zoom);
  });

  it("zooms by preset steps", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    act(() => useAppStore.getState().setZoom(0.8));
    renderBar();
    await userEvent.click(button(/^Aumenta zoom/));
    expect(useAppStore.getState().zoom).toBe(0.9);
    await userEvent.click(button(/^Riduci zoom/));
    expect(useAppStore.getState().zoom).toBe(0.75);
  });
});
