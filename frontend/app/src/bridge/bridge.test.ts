import { describe, expect, it, vi } from "vitest";
import { BrowserPreviewError, isDesktopShell, listenDesktopEvent } from "./bridge";
import { getHomeDir, openPdf } from "./commands";
import { installFakeBridge } from "./fakeBridge";
import { appWindow, openDialog } from "./plugins";

describe("bridge outside the shell", () => {
  it("reports the browser preview and refuses native calls", async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(openPdf({ path: "/a.pdf" })).rejects.toBeInstanceOf(BrowserPreviewError);
  });

  it("finds the shell's injected bridge on the window", async () => {
    const real = { invoke: vi.fn(async () => "/home/u"), listen: vi.fn() };
    Object.defineProperty(window, "__QUIVA__", { value: real, configurable: true });
    try {
      expect(isDesktopShell()).toBe(true);
      await expect(getHomeDir()).resolves.toBe("/home/u");
      expect(real.invoke).toHaveBeenCalledWith("get_home_dir", {});
    } finally {
      delete (window as { __QUIVA__?: unknown }).__QUIVA__;
    }
  });
});

describe("bridge inside the shell", () => {
  it("passes the command's error value through unchanged", async () => {
    installFakeBridge({
      open_pdf: () => {
        throw { kind: "pdf", code: "password_required", message: "serve la password" };
      },
    });
    await expect(openPdf({ path: "/a.pdf" })).rejects.toEqual({
      kind: "pdf",
      code: "password_required",
      message: "serve la password",
    });
  });

  it("plugin calls send the shell's argument shapes", async () => {
    const bridge = installFakeBridge({
      "plugin:dialog|open": () => null,
      "plugin:window|is_fullscreen": () => false,
      "plugin:window|set_fullscreen": () => null,
    });
    await openDialog({ filters: [{ name: "PDF", extensions: ["pdf"] }] });
    await appWindow.setFullscreen(!(await appWindow.isFullscreen()));
    expect(bridge.calls).toEqual([
      { cmd: "plugin:dialog|open", args: { options: { filters: [{ name: "PDF", extensions: ["pdf"] }] } } },
      { cmd: "plugin:window|is_fullscreen", args: { label: "main" } },
      { cmd: "plugin:window|set_fullscreen", args: { label: "main", value: true } },
    ]);
  });

  it("listenDesktopEvent delivers payloads until disposed, also when disposed at once", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const dispose = listenDesktopEvent<string>("open-file", (p) => seen.push(p));
    const early = listenDesktopEvent<string>("open-file", (p) => seen.push(`early ${p}`));
    early();
    await Promise.resolve();
    await Promise.resolve();
    bridge.emit("open-file", "/d/a.pdf");
    bridge.emit("deep-link", "quiva://x");
    dispose();
    bridge.emit("open-file", "/d/b.pdf");
    expect(seen).toEqual(["/d/a.pdf"]);
  });
});
