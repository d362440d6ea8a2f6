import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { useAppStore } from "../../state/appStore";
import { TabStrip } from "./TabStrip";
import { resetStoreWithTabs } from "../../test/testStore";

const PATHS = ["/docs/a.pdf", "/docs/b.pdf", "/docs/c.pdf"];
const names = () => screen.queryAllByRole("tab").map((tab) => tab.getAttribute("aria-label"));
const current = () => screen.getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true");

describe("TabStrip", () => {
  it.each([
    { name: "close a tab after the active one", active: 0, close: 2, left: ["a.pdf", "b.pdf"], now: "a.pdf" },
    { name: "close a tab before the active one", active: 2, close: 0, left: ["b.pdf", "c.pdf"], now: "c.pdf" },
    { name: "close the active middle tab", active: 1, close: 1, left: ["a.pdf", "c.pdf"], now: "c.pdf" },
    { name: "close the active last tab", active: 2, close: 2, left: ["a.pdf", "b.pdf"], now: "b.pdf" },
  ])("$name", async ({ active, close, left, now }) => {
    await resetStoreWithTabs(PATHS);
    act(() => useAppStore.getState().setActiveTab(active));
    render(<TabStrip />);
    const tab = screen.getAllByRole("tab")[close]!;
    await userEvent.click(within(tab).getByRole("button", { name: "Chiudi scheda" }));
    expect(names()).toEqual(left);
    expect(current()?.getAttribute("aria-label")).toBe(now);
    expect(useAppStore.getState().currentFile).toBe(`/docs/${now}`);
  });

  it("closing the last tab removes the strip and the document", async () => {
    await resetStoreWithTabs(["/docs/only.pdf"]);
    render(<TabStrip />);
    await userEvent.click(screen.getByRole("button", { name: "Chiudi scheda" }));
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(useAppStore.getState().currentFile).toBeNull();
  });

  it.each(["{Enter}", " "])("activates a focused tab with %j, but not through its close button", async (key) => {
    await resetStoreWithTabs(PATHS);
    render(<TabStrip />);
    screen.getAllByRole("tab")[0]!.focus();
    await userEvent.keyboard(key);
    expect(useAppStore.getState().activeTabIndex).toBe(0);

    // Enter on the close button of tab b closes it; it does not make it current first.
    within(screen.getAllByRole("tab")[1]!).getByRole("button").focus();
    await userEvent.keyboard("{Enter}");
    expect(names()).toEqual(["a.pdf", "c.pdf"]);
    expect(useAppStore.getState().currentFile).toBe("/docs/a.pdf");
  });

  it("draws file names as text, never as markup", async () => {
    await resetStoreWithTabs(["/docs/<img src=x onerror=alert(1)>.pdf"]);
    const { container } = render(<TabStrip />);
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getByText("<img src=x onerror=alert(1)>.pdf")).toBeInTheDocument();
  });

  it("brings the current tab into sight when it changes", async () => {
    await resetStoreWithTabs(PATHS);
    const shown: (string | null)[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      shown.push(this.getAttribute("aria-label"));
    };
    render(<TabStrip />);
    act(() => useAppStore.getState().setActiveTab(0));
    expect(shown).toEqual(["c.pdf", "a.pdf"]);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });
});
