import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../bridge/fakeBridge";
import { UPDATE_PROGRESS_EVENT, type UpdateHandle } from "../../bridge/plugins";
import { KEYS } from "../../state/preferences";
import { CHECK_UPDATES_NOW_EVENT } from "./events";
import { downloadPercent, UpdateStrip } from "./UpdateStrip";

afterEach(cleanup);

const CHECK = "plugin:updater|check";
const INSTALL = "plugin:updater|download_and_install";

function handle(version: string, rid = 1): UpdateHandle {
  return { rid, available: true, currentVersion: "0.2.7", version, date: null, body: "Note", rawJson: {} };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const strip = () => document.querySelector("[data-update-strip]");
const checkNow = () => act(() => void window.dispatchEvent(new Event(CHECK_UPDATES_NOW_EVENT)));

describe("the check at start", () => {
  it("offers a newer version, and says nothing when there is none or the check fails", async () => {
    const bridge = installFakeBridge({ [CHECK]: () => handle("0.3.0") });
    render(<UpdateStrip />);
    expect(await screen.findByText("Aggiornamento disponibile — Versione 0.3.0")).toBeInTheDocument();
    expect(strip()).toHaveAttribute("data-update-strip", "available");
    expect(bridge.callsOf(CHECK)).toHaveLength(1);
    cleanup();

    for (const answer of [() => null, () => Promise.reject("Could not fetch a valid release JSON from the remote")]) {
      const quiet = installFakeBridge({ [CHECK]: answer });
      render(<UpdateStrip />);
      await waitFor(() => expect(quiet.callsOf(CHECK)).toHaveLength(1));
      await act(async () => {});
      expect(strip()).toBeNull();
      cleanup();
    }
  });

  it("is skipped when the setting is off, while Check now still asks", async () => {
    localStorage.setItem(KEYS.checkUpdates, "false");
    const bridge = installFakeBridge({ [CHECK]: () => null });
    render(<UpdateStrip />);
    await act(async () => {});
    expect(bridge.callsOf(CHECK)).toHaveLength(0);
    checkNow();
    expect(await screen.findByText("Quiva è già aggiornato.")).toBeInTheDocument();
    expect(bridge.callsOf(CHECK)).toHaveLength(1);
  });

  it("never runs in a plain browser, where Check now shows the browser-preview text", async () => {
    render(<UpdateStrip />);
    await act(async () => {});
    expect(strip()).toBeNull();
    checkNow();
    expect(strip()).toHaveAttribute("data-update-strip", "error");
    expect(screen.getByText(/open the desktop application|apri l'applicazione desktop/i)).toBeInTheDocument();
  });
});

describe("a check on request", () => {
  function quietStart(): FakeBridge {
    localStorage.setItem(KEYS.checkUpdates, "false");
    return installFakeBridge();
  }

  it("shows up to date in the error look with Try again, which checks again", async () => {
    const bridge = quietStart();
    bridge.handle(CHECK, () => null);
    render(<UpdateStrip />);
    checkNow();
    expect(screen.getByText("Controllo aggiornamenti...")).toBeInTheDocument();
    expect(await screen.findByText("Quiva è già aggiornato.")).toBeInTheDocument();
    expect(strip()).toHaveAttribute("data-update-strip", "error");
    expect(strip()?.className).toContain("destructive");
    bridge.handle(CHECK, () => handle("0.2.8"));
    fireEvent.click(screen.getByRole("button", { name: "Riprova" }));
    expect(await screen.findByText("Aggiornamento disponibile — Versione 0.2.8")).toBeInTheDocument();
    expect(strip()?.className).not.toContain("destructive");
  });

  it("shows only the answer of the latest of two quick checks", async () => {
    const bridge = quietStart();
    const first = deferred<UpdateHandle | null>();
    const second = deferred<UpdateHandle | null>();
    const answers = [first, second];
    bridge.handle(CHECK, () => answers.shift()!.promise);
    render(<UpdateStrip />);
    checkNow();
    checkNow();
    await act(async () => second.resolve(null));
    expect(screen.getByText("Quiva è già aggiornato.")).toBeInTheDocument();
    await act(async () => first.resolve(handle("0.3.0")));
    expect(screen.queryByText(/Versione 0.3.0/)).toBeNull();
    expect(screen.getByText("Quiva è già aggiornato.")).toBeInTheDocument();
  });

  it("shows a failure's text", async () => {
    const bridge = quietStart();
    bridge.handle(CHECK, () => Promise.reject("Could not fetch a valid release JSON from the remote"));
    render(<UpdateStrip />);
    checkNow();
    expect(await screen.findByText("Could not fetch a valid release JSON from the remote")).toBeInTheDocument();
  });
});

describe("install", () => {
  async function offered() {
    render(<UpdateStrip />);
    await screen.findByText("Aggiornamento disponibile — Versione 0.3.0");
    fireEvent.click(screen.getByRole("button", { name: "Installa" }));
  }

  it("downloads the release of a fresh check with its progress, then offers to close", async () => {
    const bridge = installFakeBridge();
    let rid = 0;
    bridge.handle(CHECK, () => handle("0.3.0", ++rid));
    const download = deferred<void>();
    bridge.handle(INSTALL, () => download.promise);
    bridge.handle("plugin:window|close", () => null);
    await offered();
    await waitFor(() => expect(bridge.callsOf(INSTALL)).toEqual([{ rid: 2 }]));
    expect(strip()).toHaveAttribute("data-update-strip", "downloading");

    const progress = () => screen.getByRole("progressbar", { name: "Scaricamento" });
    act(() => bridge.emit(UPDATE_PROGRESS_EVENT, { event: "Started", data: { contentLength: 200 } }));
    act(() => bridge.emit(UPDATE_PROGRESS_EVENT, { event: "Progress", data: { chunkLength: 50 } }));
    expect(progress()).toHaveAttribute("value", "25");
    expect(screen.getByText("25%")).toBeInTheDocument();
    act(() => bridge.emit(UPDATE_PROGRESS_EVENT, { event: "Progress", data: { chunkLength: 500 } }));
    expect(screen.getByText("100%")).toBeInTheDocument();
    act(() => bridge.emit(UPDATE_PROGRESS_EVENT, { event: "Finished" }));
    await act(async () => download.resolve());
    expect(
      screen.getByText("La versione 0.3.0 è pronta: si applica alla prossima apertura di Quiva."),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Chiudi e aggiorna" }));
    await waitFor(() => expect(bridge.callsOf("plugin:window|close")).toHaveLength(1));
  });

  it("shows an indeterminate bar without a content length, and keeps downloading when dismissed", async () => {
    const bridge = installFakeBridge({ [CHECK]: () => handle("0.3.0") });
    const download = deferred<void>();
    bridge.handle(INSTALL, () => download.promise);
    await offered();
    await waitFor(() => expect(bridge.callsOf(INSTALL)).toHaveLength(1));
    act(() => bridge.emit(UPDATE_PROGRESS_EVENT, { event: "Started", data: {} }));
    act(() => bridge.emit(UPDATE_PROGRESS_EVENT, { event: "Progress", data: { chunkLength: 4096 } }));
    expect(screen.getByRole("progressbar")).not.toHaveAttribute("value");
    expect(screen.queryByText(/%$/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    expect(strip()).toBeNull();
    await act(async () => download.resolve());
    // Hidden until a check asks again.
    expect(strip()).toBeNull();
  });

  it("goes back to nothing when the release went away, and shows a failed download's text", async () => {
    const answers: (UpdateHandle | null)[] = [handle("0.3.0"), null];
    const bridge = installFakeBridge({ [CHECK]: () => answers.shift() ?? null });
    await offered();
    await waitFor(() => expect(strip()).toBeNull());
    expect(bridge.callsOf(INSTALL)).toHaveLength(0);
    cleanup();

    installFakeBridge({
      [CHECK]: () => handle("0.3.0"),
      [INSTALL]: () => Promise.reject("The update's signature does not match: the signature is not valid"),
    });
    await offered();
    expect(
      await screen.findByText("The update's signature does not match: the signature is not valid"),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Riprova" })).toBeInTheDocument();
  });
});

describe("downloadPercent", () => {
  it("rounds, caps at 100 and is unknown without a total", () => {
    const cases: [number, number | null, number | null][] = [
      [0, 200, 0],
      [1, 3, 33],
      [2, 3, 67],
      [250, 200, 100],
      [10, null, null],
      [10, 0, null],
    ];
    for (const [downloaded, total, expected] of cases) expect(downloadPercent(downloaded, total)).toBe(expected);
  });
});
