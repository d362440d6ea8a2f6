import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import * as Tooltip from "@radix-ui/react-tooltip";
import { describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../bridge/bridge";
import { useAppStore } from "../../state/appStore";
import { TitleBar } from "./TitleBar";
import { resetStoreWithTabs } from "../../test/testStore";

const renderBar = () =>
  render(
    <Tooltip.Provider>
      <TitleBar />
    </Tooltip.Provider>,
  );

describe("TitleBar", () => {
  it("shows the file name as text and flips the theme on the root element", async () => {
    await resetStoreWithTabs(["/docs/<b onclick=x>report.pdf"]);
    renderBar();
    expect(screen.getByText("<b onclick=x>report.pdf")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Tema chiaro" }));
    expect(useAppStore.getState().theme).toBe("light");
    expect(document.documentElement.classList.contains("light")).toBe(true);
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    await userEvent.click(screen.getByRole("button", { name: "Tema scuro" }));
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it.each([
    { label: "Riduci a icona", cmd: "plugin:window|minimize", method: "minimize" },
    { label: "Ingrandisci", cmd: "plugin:window|toggle_maximize", method: "toggleMaximize" },
    { label: "Chiudi", cmd: "plugin:window|close", method: "close" },
  ])("$label calls $cmd and only logs a failure", async ({ label, cmd, method }) => {
    const bridge = await resetStoreWithTabs([]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    renderBar();
    await userEvent.click(screen.getByRole("button", { name: label }));
    expect(bridge.callsOf(cmd)).toEqual([{ label: "main" }]);
    await waitFor(() => expect(warn).toHaveBeenCalledWith(`[TitleBar] window.${method} failed:`, expect.anything()));
    expect(useAppStore.getState().error).toBeNull();
  });

  it("disables the window buttons outside the desktop shell", async () => {
    await resetStoreWithTabs([]);
    setBridgeForTests(null);
    renderBar();
    for (const label of ["Riduci a icona", "Ingrandisci", "Chiudi"]) {
      expect(screen.getByRole("button", { name: label })).toBeDisabled();
    }
    expect(screen.getByRole("button", { name: "Tema chiaro" })).toBeEnabled();
  });

  it("names the open document in the window's title", async () => {
    await resetStoreWithTabs(["/docs/report.pdf", "/docs/notes.pdf"]);
    renderBar();
    expect(document.title).toBe("notes.pdf — Quiva");
    act(() => useAppStore.getState().setActiveTab(0));
    expect(document.title).toBe("report.pdf — Quiva");
    act(() => {
      useAppStore.getState().closeTab(0);
      useAppStore.getState().closeTab(0);
    });
    expect(document.title).toBe("Quiva");
  });

  it("turns the maximise button into restore while the window is maximised, however it got there", async () => {
    const bridge = await resetStoreWithTabs([]);
    let maximized = true;
    bridge.handle("plugin:window|is_maximized", () => maximized);
    bridge.handle("plugin:window|toggle_maximize", () => {
      maximized = !maximized;
      window.dispatchEvent(new Event("resize"));
    });
    renderBar();
    // Already maximised at start.
    await userEvent.click(await screen.findByRole("button", { name: "Ripristina" }));
    await screen.findByRole("button", { name: "Ingrandisci" });
    // Maximised by the window manager: the size changes, the button follows.
    maximized = true;
    act(() => void window.dispatchEvent(new Event("resize")));
    await screen.findByRole("button", { name: "Ripristina" });
  });
});
