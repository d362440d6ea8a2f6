import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { loadConversations } from "../conversations/storage";
import { AssistantPanel } from "./AssistantPanel";
import type { ChatRequest, PanelService, StreamEvent } from "./service";

const P = "quiva_ai_dock:t:u:/docs/D.pdf";

interface Script {
  requests: ChatRequest[];
  emit(event: StreamEvent): void;
  finish(): void;
  fail(error: Error): void;
}

function fakeService(over: Partial<PanelService> = {}): { service: PanelService; script: Script } {
  let emit: (e: StreamEvent) => void = () => {};
  let finish = () => {};
  let fail: (e: Error) => void = () => {};
  const requests: ChatRequest[] = [];
  const service: PanelService = {
    locale: "it",
    models: null,
    quickPrompts: [{ id: "summarize", label: "Riassumi questo documento", prompt: "Riassumi questo documento" }],
    maxAttachmentSize: 2_097_152,
    acceptedFileTypes: "image/png,image/jpeg,image/webp",
    emptyTitle: "Chiedi all'assistente",
    emptyDescription: "Domande sul documento",
    onNavigate: vi.fn(),
    transcribe: vi.fn(() => Promise.resolve({ text: "" })),
    speak: vi.fn(() => Promise.resolve(new ArrayBuffer(0))),
    chatStream(request, signal, onEvent) {
      requests.push(structuredClone(request));
      return new Promise<void>((resolve, reject) => {
        emit = onEvent;
        finish = resolve;
        fail = reject;
        signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
      });
    },
    ...over,
  };
  return {
    service,
    script: {
      requests,
      emit: (e) => act(() => emit(e)),
      finish: () => act(() => finish()),
      fail: (e) => act(() => fail(e)),
    },
  };
}

const composer = () => screen.getByPlaceholderText("Scrivi un messaggio...") as HTMLTextAreaElement;

function type(text: string) {
  fireEvent.change(composer(), { target: { value: text } });
}

function press(key: string, init: KeyboardEventInit = {}) {
  fireEvent.keyDown(composer(), { key, ...init });
}

function stored() {
  const loaded = loadConversations(P);
  if (loaded.status !== "ok") throw new Error("invalid");
  return loaded.conversations;
}

describe("assistant panel", () => {
  it("sends on Enter, streams the answer and stores the conversation with its title", async () => {
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    press("Enter", { shiftKey: true });
    type("Quali sono le parti del contratto e le date principali indicate nel testo?");
    press("Enter", { isComposing: true });
    expect(script.requests).toHaveLength(0);
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));
    expect(composer().value).toBe("");
    expect(script.requests[0]).toMatchObject({ locale: "it", mode: "agent", effort: "high", reasoning: true });
    expect(script.requests[0]!.messages).toEqual([
      { role: "user", content: "Quali sono le parti del contratto e le date principali indicate nel testo?" },
    ]);
    expect(screen.getByRole("button", { name: "Interrompi la generazione" })).toBeInTheDocument();

    script.emit({ type: "delta", text: "Le parti sono " });
    script.emit({
      type: "done",
      reply: "Le parti sono **Rossi** e Bianchi.",
      usage: { promptTokens: 800, completionTokens: 434 },
    });
    script.finish();
    await waitFor(() => expect(document.querySelector(".ai-meter")?.textContent).toMatch(/1\.2k token$/));
    expect(screen.getByText("Rossi").tagName).toBe("STRONG");
    const [conversation] = stored();
    expect(conversation!.title).toBe("Quali sono le parti del contratto e le date princi...");
    expect(conversation!.messages.map((m) => [m.role, m.content])).toEqual([
      ["user", "Quali sono le parti del contratto e le date principali indicate nel testo?"],
      ["assistant", "Le parti sono **Rossi** e Bianchi."],
    ]);
  });

  it("follows the streaming answer only while the reader is at the bottom", async () => {
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    const el = document.querySelector(".ai-transcript") as HTMLElement;
    // A transcript 100 px high whose content is `height` px; the position is clamped like a page's.
    let height = 100;
    let top = 0;
    let writes = 0;
    Object.defineProperty(el, "clientHeight", { configurable: true, get: () => 100 });
    Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => height });
    Object.defineProperty(el, "scrollTop", {
      configurable: true,
      get: () => top,
      set: (v: number) => {
        writes += 1;
        top = Math.max(0, Math.min(v, height - 100));
      },
    });
    const scrollTo = (v: number) => {
      top = v;
      fireEvent.scroll(el);
    };
    type("Domanda");
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));

    height = 300;
    script.emit({ type: "delta", text: "Prima riga della risposta. " });
    await waitFor(() => expect(top).toBe(200));
    // More text on the same lines: the position is already right and is left alone.
    const settled = writes;
    script.emit({ type: "delta", text: "Ancora. " });
    await waitFor(() => expect(el.textContent).toContain("Ancora."));
    expect(writes).toBe(settled);

    scrollTo(0);
    height = 600;
    script.emit({ type: "delta", text: "Seconda riga. " });
    await waitFor(() => expect(el.textContent).toContain("Seconda riga."));
    expect(top).toBe(0);

    scrollTo(500);
    height = 900;
    script.emit({ type: "delta", text: "Terza riga. " });
    await waitFor(() => expect(top).toBe(800));
  });

  it("shows the turn's tool calls as they start and end, between pieces of text", async () => {
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    type("Domanda");
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));
    const summary = () => document.querySelector(".ai-live .ai-tool-calls summary")?.textContent ?? null;

    script.emit({ type: "delta", text: "Cerco nel documento. " });
    expect(summary()).toBeNull();
    script.emit({ type: "tool", id: "t1", name: "search", status: "running" });
    await waitFor(() => expect(summary()).toBe("1 chiamata toolIn corso"));
    script.emit({ type: "delta", text: "Ancora testo. " });
    script.emit({ type: "tool", id: "t2", name: "read", status: "running" });
    script.emit({ type: "tool", id: "t1", name: "search", status: "done" });
    await waitFor(() => expect(summary()).toBe("2 chiamate toolIn corso"));
    script.emit({ type: "tool", id: "t2", name: "read", status: "error", error: "non trovato" });
    await waitFor(() => expect(summary()).toBe("2 chiamate tool1/2"));
  });

  it("follows a streaming answer by the room kept below it, not at every line", async () => {
    // A quicker reveal than the default (600 characters per second).
    localStorage.setItem("bremtal.stream.wps", "100");
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    const el = document.querySelector(".ai-transcript") as HTMLElement;
    // A transcript 90 px high whose content grows by a pixel per character of the answer shown;
    // below it, the room the panel keeps while the answer streams.
    const room = () => parseFloat(el.style.getPropertyValue("--ai-follow-room")) || 0;
    const content = () => 100 + (el.querySelector(".ai-streaming")?.textContent?.length ?? 0);
    let top = 0;
    const moves: { end: number; top: number }[] = [];
    Object.defineProperty(el, "clientHeight", { configurable: true, get: () => 90 });
    Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => content() + room() });
    Object.defineProperty(el, "scrollTop", {
      configurable: true,
      get: () => top,
      set: (v: number) => {
        top = Math.max(0, Math.min(v, content() + room() - 90));
        moves.push({ end: content(), top });
      },
    });
    type("Domanda");
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));
    moves.length = 0;

    const words = Array.from({ length: 60 }, (_, i) => `parola${i} `);
    for (const word of words) script.emit({ type: "delta", text: word });
    const shows = (words: string) =>
      waitFor(() => expect(el.querySelector(".ai-streaming")?.textContent).toContain(words), { timeout: 5000 });
    await shows("parola59");
    expect(room()).toBe(30);
    // The end never leaves the view, and each move leaves the room free below it...
    expect(content()).toBeLessThanOrEqual(top + 90);
    for (const move of moves) expect(move.top).toBe(move.end + 30 - 90);
    // ...so the view moves once per room of new text at most, not at each reveal step.
    const grown = content() - 100;
    expect(moves.length).toBeGreaterThan(0);
    expect(moves.length).toBeLessThanOrEqual(Math.ceil(grown / 30) + 1);

    // Scrolled back more than 80 px above the end: the view stays; back near the end: it follows.
    top = content() - 90 - 81;
    fireEvent.scroll(el);
    const still = moves.length;
    script.emit({ type: "delta", text: "ancora altre parole " });
    await shows("altre parole");
    expect(moves.length).toBe(still);
    top = content() - 90 - 79;
    fireEvent.scroll(el);
    script.emit({ type: "delta", text: "e ancora molte altre parole per finire la risposta" });
    await shows("finire la risposta");
    expect(content()).toBeLessThanOrEqual(top + 90);

    // The room goes with the stream.
    script.emit({ type: "done", reply: "" });
    script.finish();
    await waitFor(() => expect(room()).toBe(0));
    localStorage.removeItem("bremtal.stream.wps");
  });

  it("keeps the partial answer when stopped, and drops it on a failure", async () => {
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    type("Domanda uno");
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));
    script.emit({ type: "delta", text: "Risposta a metà" });
    fireEvent.click(screen.getByRole("button", { name: "Interrompi la generazione" }));
    await waitFor(() =>
      expect(stored()[0]!.messages.at(-1)).toEqual({ role: "assistant", content: "Risposta a metà" }),
    );
    expect(screen.queryByRole("alert")).toBeNull();

    type("Domanda due");
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(2));
    script.emit({ type: "delta", text: "testo perso" });
    script.fail(new Error("Troppe richieste. Attendi un momento e riprova."));
    expect(await screen.findByRole("alert")).toHaveTextContent("Troppe richieste");
    expect(stored()[0]!.messages.at(-1)).toEqual({ role: "user", content: "Domanda due" });

    // Retry sends the same question again without a second copy of it.
    fireEvent.click(screen.getByRole("button", { name: "Riprova" }));
    await waitFor(() => expect(script.requests).toHaveLength(3));
    expect(script.requests[2]!.messages.filter((m) => m.content === "Domanda due")).toHaveLength(1);
  });

  it("regenerates and edits the last exchange", async () => {
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    type("Prima");
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));
    script.emit({ type: "done", reply: "Risposta uno" });
    script.finish();
    await screen.findByText("Risposta uno");

    fireEvent.click(screen.getByRole("button", { name: "Rigenera" }));
    await waitFor(() => expect(script.requests).toHaveLength(2));
    expect(script.requests[1]!.messages).toEqual([{ role: "user", content: "Prima" }]);
    script.emit({ type: "done", reply: "" });
    script.finish();
    await screen.findByText("Non è arrivata nessuna risposta. Riprova.");

    fireEvent.click(screen.getByRole("button", { name: "Modifica" }));
    expect(composer().value).toBe("Prima");
    expect(stored()[0]!.messages).toEqual([]);
    expect(script.requests).toHaveLength(2);
  });

  it("puts a quick prompt into the composer without sending, and sends context tags", async () => {
    const { service, script } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    type("testo già scritto");
    fireEvent.click(screen.getByRole("button", { name: "Riassumi questo documento" }));
    expect(composer().value).toBe("Riassumi questo documento");
    expect(script.requests).toHaveLength(0);

    for (const label of ["   ", "fatture", "fatture"]) {
      fireEvent.click(screen.getByRole("button", { name: "Aggiungi contesto" }));
      const field = screen.getByPlaceholderText("Aggiungi un tag…");
      fireEvent.change(field, { target: { value: label } });
      fireEvent.keyDown(field, { key: "Enter" });
    }
    press("Enter");
    await waitFor(() => expect(script.requests).toHaveLength(1));
    const tags = script.requests[0]!.contextTags!;
    expect(tags.map((t) => t.label)).toEqual(["fatture", "fatture"]);
    expect(tags[0]!.id).toMatch(/^user-\d+-[0-9a-z]{4}$/);
    expect(stored()[0]!.messages[0]!.contextTags).toHaveLength(2);
  });

  it("deletes conversations and always keeps one", async () => {
    localStorage.setItem(
      P + "_conversations",
      JSON.stringify([
        { id: "b", title: "Seconda", updatedAt: "2026-01-02T00:00:00Z", messages: [{ role: "user", content: "x" }] },
        { id: "a", title: "Prima", updatedAt: "2026-01-01T00:00:00Z", messages: [] },
      ]),
    );
    localStorage.setItem(P + "_active_id", "a");
    const { service } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    fireEvent.click(screen.getByRole("button", { name: "Apri cronologia conversazioni" }));
    expect(screen.getByText("1 messaggio ·", { exact: false })).toBeInTheDocument();
    const deletes = () => screen.getAllByRole("button", { name: "Elimina conversazione" });
    fireEvent.click(deletes()[1]!);
    expect(localStorage.getItem(P + "_active_id")).toBe("b");
    fireEvent.click(deletes()[0]!);
    const left = stored();
    expect(left).toHaveLength(1);
    expect(left[0]).toMatchObject({ title: "Nuova conversazione", messages: [] });
  });

  it("starts afresh from a list that is not JSON", () => {
    localStorage.setItem(P + "_conversations", "{oops");
    localStorage.setItem(P + "_effort", "max");
    const { service } = fakeService();
    render(<AssistantPanel prefix={P} service={service} />);
    expect(screen.getByText("Chiedi all'assistente")).toBeInTheDocument();
    expect(localStorage.getItem(P + "_effort")).toBe("medium");
    expect(localStorage.getItem(P + "_voice_replies")).toBe("false");
  });
});
