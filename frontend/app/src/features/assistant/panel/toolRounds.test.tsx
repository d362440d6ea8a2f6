import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { loadConversations } from "../conversations/storage";
import type { ChatMessage } from "../conversations/types";
import { DECLINED } from "../tools/approval";
import { cancelled } from "../tools/guard";
import type { ToolBody } from "../tools/runtime";
import { AssistantPanel } from "./AssistantPanel";
import type { ChatReply, ChatRequest, PanelService } from "./service";
import { wireDeclarations, type PanelToolHost } from "./toolRounds";

const P = "quiva_ai_dock:t:u:/docs/T.pdf";

/** A service whose answers come from a queue: each entry is a reply or a failure. */
function scripted(queue: (ChatReply | Error)[]) {
  const streamed: ChatRequest[] = [];
  const whole: ChatRequest[] = [];
  const next = () => {
    const item = queue.length > 1 ? queue.shift()! : queue[0]!;
    if (item instanceof Error) throw item;
    return item;
  };
  const service: PanelService = {
    locale: "it",
    models: null,
    quickPrompts: [],
    maxAttachmentSize: 2_097_152,
    acceptedFileTypes: "image/png",
    emptyTitle: "Vuoto",
    emptyDescription: "",
    onNavigate: vi.fn(),
    clientTools: wireDeclarations(),
    transcribe: vi.fn(() => Promise.resolve({ text: "" })),
    speak: vi.fn(() => Promise.resolve(new ArrayBuffer(0))),
    async chatStream(request, _signal, onEvent) {
      streamed.push(structuredClone(request));
      const reply = next();
      if (reply.reply) onEvent({ type: "delta", text: reply.reply });
      onEvent({ type: "done", ...reply });
    },
    async chat(request) {
      whole.push(structuredClone(request));
      return next();
    },
  };
  return { service, streamed, whole };
}

function toolHost(bodies: Record<string, ToolBody>): PanelToolHost {
  return {
    watch: { current: () => ({ path: "/docs/T.pdf", version: 1 }), subscribe: () => () => {}, open: async () => {} },
    callContext: () => ({ pageCount: 3 }),
    confirmFacts: () => ({ indexPageCount: 3 }),
    body: (name) => bodies[name],
  };
}

const ask = (text: string) => {
  const composer = screen.getByPlaceholderText("Scrivi un messaggio...");
  fireEvent.change(composer, { target: { value: text } });
  fireEvent.keyDown(composer, { key: "Enter" });
};

const lastMessage = (): ChatMessage => {
  const loaded = loadConversations(P);
  if (loaded.status !== "ok") throw new Error("invalid");
  return loaded.conversations[0]!.messages.at(-1)!;
};

const pending = (calls: [string, string, string][], continuation: string, reply = ""): ChatReply => ({
  reply,
  pendingClientCalls: calls.map(([id, name, args]) => ({ id, name, arguments: args })),
  continuation,
});

describe("client tool rounds in the panel", () => {
  it("declares only true approvals to the service", () => {
    const declared = wireDeclarations();
    expect(declared.find((d) => d.name === "summarize_document")).toMatchObject({ requiresApproval: true });
    expect(declared.find((d) => d.name === "get_document_info")).not.toHaveProperty("requiresApproval");
  });

  it("runs the calls, continues with their results and keeps every round's reply and entry", async () => {
    const info = vi.fn(async () => ({ page_count: 3 }));
    const { service, streamed } = scripted([
      pending(
        [
          ["c1", "get_document_info", ""],
          ["c2", "highlight", '{"query":""}'],
        ],
        "k1",
        "Guardo il documento.",
      ),
      { ...pending([["c3", "go_to_page", '{"page":2}']], "k2"), toolCalls: [{ id: "s1", name: "web_lookup" }] },
      { reply: "Fatto." },
    ]);
    render(
      <AssistantPanel
        prefix={P}
        service={service}
        tools={toolHost({ get_document_info: info, go_to_page: async () => ({ current_page: 2 }) })}
      />,
    );
    ask("Di cosa parla?");
    await waitFor(() => expect(streamed).toHaveLength(3));
    expect(streamed[0]!.clientTools).toHaveLength(30);
    expect(streamed[0]).not.toHaveProperty("continuation");
    expect(streamed[1]).toMatchObject({
      continuation: "k1",
      mode: "agent",
      messages: streamed[0]!.messages,
      clientTools: streamed[0]!.clientTools,
      clientToolResults: [
        { id: "c1", name: "get_document_info", result: '{"page_count":3}', durationMs: expect.any(Number) },
        { id: "c2", name: "highlight", error: "The search text is missing.", durationMs: expect.any(Number) },
      ],
    });
    expect(streamed[2]).toMatchObject({
      continuation: "k2",
      clientToolResults: [{ id: "c3", result: '{"current_page":2}' }],
    });
    await waitFor(() => expect(lastMessage().content).toBe("Guardo il documento.\n\nFatto."));
    expect(lastMessage().toolCalls!.map((t) => [t.id, t.result ?? t.error])).toEqual([
      ["c1", '{"page_count":3}'],
      ["c2", "The search text is missing."],
      ["c3", '{"current_page":2}'],
      ["s1", undefined],
    ]);
    expect(info).toHaveBeenCalledTimes(1);
    // Entries carry the tool's translated label.
    expect(screen.getByText("Vai alla pagina")).toBeInTheDocument();
  });

  it("fails the turn on the 13th response that still asks for tools", async () => {
    const { service, streamed } = scripted([pending([["c", "get_document_info", ""]], "again")]);
    render(<AssistantPanel prefix={P} service={service} tools={toolHost({ get_document_info: async () => ({}) })} />);
    ask("Continua");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "L'assistente ha concatenato troppe azioni in un turno. Chiedi un passo più piccolo.",
    );
    expect(streamed).toHaveLength(13);
    expect(streamed.filter((r) => r.clientToolResults)).toHaveLength(12);
  });

  it("asks before a tool that needs approval: declined, approved, and rejected by Stop", async () => {
    const summarize = vi.fn(async () => "scheletro");
    const { service, streamed } = scripted([
      pending([["a1", "summarize_document", ""]], "k1"),
      pending([["a2", "summarize_document", ""]], "k2"),
      { reply: "Ecco." },
      pending([["a3", "compress", ""]], "k3"),
    ]);
    render(
      <AssistantPanel
        prefix={P}
        service={service}
        tools={toolHost({ summarize_document: summarize, compress: async () => ({}) })}
      />,
    );
    ask("Riassumi");
    let card = await screen.findByRole("group", { name: "Azione in attesa della tua conferma" });
    expect(within(card).getByText("Medio")).toBeInTheDocument();
    const approve = within(card).getByRole("button", { name: "Conferma ed esegui" });
    await waitFor(() => expect(approve).toHaveFocus());
    fireEvent.click(within(card).getByRole("button", { name: "Rifiuta" }));
    await waitFor(() => expect(streamed).toHaveLength(2));
    expect(streamed[1]!.clientToolResults).toEqual([
      { id: "a1", name: "summarize_document", error: DECLINED, durationMs: expect.any(Number) },
    ]);
    expect(summarize).not.toHaveBeenCalled();

    card = await screen.findByRole("group", { name: "Azione in attesa della tua conferma" });
    fireEvent.click(within(card).getByRole("button", { name: "Conferma ed esegui" }));
    await waitFor(() => expect(streamed).toHaveLength(3));
    expect(streamed[2]!.clientToolResults).toMatchObject([{ id: "a2", result: "scheletro" }]);
    await waitFor(() => expect(lastMessage().content).toBe("Ecco."));
    expect(screen.queryByRole("group", { name: "Azione in attesa della tua conferma" })).toBeNull();
    expect(screen.getByText("Annullato")).toBeInTheDocument();

    // A critical tool puts the focus on the card itself; Stop rejects it and sends nothing more.
    ask("Comprimi");
    card = await screen.findByRole("group", { name: "Azione in attesa della tua conferma" });
    await waitFor(() => expect(card).toHaveFocus());
    expect(within(card).getByText("Critico")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Interrompi la generazione" }));
    await waitFor(() =>
      expect(screen.queryByRole("group", { name: "Azione in attesa della tua conferma" })).toBeNull(),
    );
    await act(async () => {});
    expect(streamed).toHaveLength(4);
  });
});

describe("a tool interrupted by a change of document", () => {
  it("ends the turn as Stop does: no error, no continuation, the entry kept", async () => {
    const { service, streamed } = scripted([
      pending(
        [
          ["x1", "get_document_info", ""],
          ["x2", "get_outline", ""],
        ],
        "k1",
      ),
      { reply: "mai" },
    ]);
    const outline = vi.fn(async () => []);
    render(
      <AssistantPanel
        prefix={P}
        service={service}
        tools={toolHost({
          get_document_info: async (_args, ctx) => {
            await ctx.guard.step(() => Promise.reject(cancelled()));
          },
          get_outline: outline,
        })}
      />,
    );
    ask("Informazioni");
    await waitFor(() => expect(screen.getByRole("button", { name: "Invia" })).toBeInTheDocument());
    await waitFor(() => expect(lastMessage().role).toBe("assistant"));
    expect(streamed).toHaveLength(1);
    expect(outline).not.toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
    // The interrupted call stays as it was when it started; the next one never ran.
    expect(lastMessage().toolCalls).toEqual([{ id: "x1", name: "get_document_info", arguments: "" }]);
  });
});

describe("server-side action requests", () => {
  const action = {
    actionId: "act-1",
    approvalToken: "tok-1",
    tool: "send_invoice",
    arguments: { invoice: 7 },
    summary: "Invia la **fattura 7**",
    risk: "high" as const,
    requiresStepUp: true,
    expiresAt: "2099-01-01T10:00:00Z",
  };
  const stored = (messages: ChatMessage[]) =>
    localStorage.setItem(
      P + "_conversations",
      JSON.stringify([{ id: "c", title: "x", updatedAt: "2026-01-01T00:00:00Z", messages }]),
    );
  const question: ChatMessage = { role: "user", content: "Invia la fattura" };

  it("sends a rejection with its reason and drops the request from its message", async () => {
    stored([question, { role: "assistant", content: "Serve conferma.", actionRequest: action }]);
    const { service, whole } = scripted([{ reply: "Va bene, non la invio." }]);
    render(<AssistantPanel prefix={P} service={service} tools={toolHost({})} />);
    const card = screen.getByRole("group", { name: "Azione in attesa della tua conferma" });
    expect(within(card).getByText("fattura 7").tagName).toBe("STRONG");
    expect(within(card).getByText("Alto")).toBeInTheDocument();
    expect(within(card).getByText(/Serve una verifica aggiuntiva \(aal2\)/)).toBeInTheDocument();
    fireEvent.change(within(card).getByPlaceholderText("Motivo (facoltativo)"), { target: { value: "  non ora " } });
    fireEvent.click(within(card).getByRole("button", { name: "Rifiuta" }));
    await waitFor(() => expect(lastMessage().content).toBe("Va bene, non la invio."));
    expect(whole[0]).toMatchObject({
      messages: [question, { role: "assistant", content: "Serve conferma.", actionRequest: action }],
      locale: "it",
      mode: "agent",
      clientTools: expect.any(Array),
      approval: {
        actionId: "act-1",
        approvalToken: "tok-1",
        approved: false,
        decisionReason: "non ora",
        tool: "send_invoice",
        arguments: { invoice: 7 },
      },
    });
    expect(whole[0]!.approval).not.toHaveProperty("stepUp");
    const loaded = loadConversations(P);
    if (loaded.status !== "ok") throw new Error("invalid");
    expect(loaded.conversations[0]!.messages[1]).toEqual({ role: "assistant", content: "Serve conferma." });
  });

  it("attaches a step-up challenge, then verifies with the chosen method and code", async () => {
    stored([question, { role: "assistant", content: "Serve conferma.", actionRequest: action }]);
    const challenge = { challengeId: "ch-1", availableMethods: ["totp", "webauthn"], expiresIn: 120 };
    const { service, whole } = scripted([{ stepUp: challenge }, { reply: "Fattura inviata." }]);
    render(<AssistantPanel prefix={P} service={service} tools={toolHost({})} />);
    fireEvent.click(screen.getByRole("button", { name: "Conferma ed esegui" }));
    const verify = await screen.findByRole("button", { name: "Verifica ed esegui" });
    expect(screen.getByText("La verifica scade tra 120 s")).toBeInTheDocument();
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("totp");
    expect(lastMessage().stepUp).toEqual(challenge);
    fireEvent.change(screen.getByPlaceholderText("Inserisci il codice di verifica o l'asserzione"), {
      target: { value: "123456" },
    });
    fireEvent.click(verify);
    await waitFor(() => expect(lastMessage().content).toBe("Fattura inviata."));
    expect(whole[1]!.approval).toMatchObject({
      approved: true,
      stepUp: { challengeId: "ch-1", method: "totp", response: "123456" },
    });
    expect(screen.queryByRole("group", { name: "Azione in attesa della tua conferma" })).toBeNull();
  });

  it("keeps the card and shows the failure, or the generic text", async () => {
    stored([question, { role: "assistant", content: "Serve conferma.", actionRequest: action }]);
    const { service } = scripted([new Error("Token scaduto"), { reply: "" }]);
    service.chat = vi.fn().mockRejectedValueOnce(new Error("Token scaduto")).mockRejectedValueOnce({});
    render(<AssistantPanel prefix={P} service={service} tools={toolHost({})} />);
    fireEvent.click(screen.getByRole("button", { name: "Rifiuta" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Token scaduto");
    fireEvent.click(screen.getByRole("button", { name: "Rifiuta" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Approvazione dell'azione non riuscita"));
    expect(lastMessage().actionRequest).toEqual(action);
  });
});
