import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../../../i18n";
import { AssistantPanel } from "../panel/AssistantPanel";
import type { ChatReply, ChatRequest, PanelService } from "../panel/service";

const P = "quiva_ai_dock:t:u:/docs/D.pdf";
const WEBM = "audio/webm;codecs=opus";

// The web view's capture and playback, as far as the panel uses them.
const track = { stop: vi.fn() };
const getUserMedia = vi.fn(async () => ({ getTracks: () => [track] }) as unknown as MediaStream);
let recorded: Blob[] = [];
let webmSupported = true;

class FakeRecorder {
  static isTypeSupported = (type: string) => webmSupported && type === WEBM;
  state: "inactive" | "recording" = "inactive";
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    for (const data of recorded) this.ondataavailable?.({ data });
    setTimeout(() => this.onstop?.(), 0);
  }
}

const players: FakeAudio[] = [];
class FakeAudio {
  src = "";
  onended: (() => void) | null = null;
  onerror: (() => void) | null = null;
  play = vi.fn(() => Promise.resolve());
  pause = vi.fn();
  constructor() {
    players.push(this);
  }
  removeAttribute(name: string) {
    if (name === "src") this.src = "";
  }
}

let urls = 0;
const created: string[] = [];
const revoked: string[] = [];

function fakeService(replies: ChatReply[], transcript: () => Promise<{ text: string }>) {
  const requests: ChatRequest[] = [];
  const service: PanelService = {
    locale: "en",
    models: null,
    quickPrompts: [],
    maxAttachmentSize: 2_097_152,
    acceptedFileTypes: "image/png,image/jpeg,image/webp",
    emptyTitle: "Ask",
    emptyDescription: "About the document",
    onNavigate: vi.fn(),
    transcribe: vi.fn(() => transcript()),
    speak: vi.fn(() => Promise.resolve(new Uint8Array([0x49, 0x44, 0x33]).buffer)),
    chatStream: vi.fn(async (request: ChatRequest, _signal, onEvent) => {
      requests.push(structuredClone(request));
      onEvent({ type: "done", ...(replies.shift() ?? { reply: "?" }) });
    }),
  };
  return { service, requests };
}

const button = (name: string) => screen.getByRole("button", { name });
const composer = () => screen.getByPlaceholderText("Write a message...");
const spoken = (service: PanelService) => vi.mocked(service.speak).mock.calls.map(([body]) => body.text);

async function dictate() {
  fireEvent.click(button("Start recording"));
  await screen.findByRole("button", { name: "Stop recording" });
  fireEvent.click(button("Stop recording"));
  await screen.findByRole("button", { name: "Start recording" });
}

async function typeAndSend(text: string, requests: ChatRequest[]) {
  const before = requests.length;
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: "Enter" });
  await waitFor(() => expect(requests).toHaveLength(before + 1));
  await waitFor(() => expect(button("Send")).toBeTruthy());
}

beforeAll(async () => {
  await i18n.changeLanguage("en");
});
afterAll(async () => {
  await i18n.changeLanguage("it");
});
beforeEach(() => {
  localStorage.clear();
  recorded = [new Blob([]), new Blob(["voice"])];
  webmSupported = true;
  players.length = 0;
  created.length = 0;
  revoked.length = 0;
  track.stop.mockClear();
  getUserMedia.mockClear();
  Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia }, configurable: true });
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  vi.stubGlobal("Audio", FakeAudio);
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:quiva-app://localhost/${++urls}`;
    created.push(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("dictation", () => {
  it("sends the transcript at once and speaks that answer only, with read-aloud off", async () => {
    const { service, requests } = fakeService(
      [{ reply: "The **total** is `42`." }, { reply: "Next week." }],
      async () => ({ text: "  What is the total?  " }),
    );
    render(<AssistantPanel prefix={P} service={service} />);
    expect(button("Read replies aloud").getAttribute("aria-pressed")).toBe("false");
    expect(localStorage.getItem(P + "_voice_replies")).toBe("false");

    await dictate();
    expect(getUserMedia).toHaveBeenCalledWith({ audio: true });
    expect(track.stop).toHaveBeenCalled();
    expect(service.transcribe).toHaveBeenCalledWith(
      { dataBase64: btoa("voice"), mimeType: WEBM, language: "en" },
      expect.any(AbortSignal),
    );
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]!.messages.at(-1)).toEqual({ role: "user", content: "What is the total?" });
    await waitFor(() => expect(spoken(service)).toEqual(["The total is ."]));
    expect(players).toHaveLength(1);
    expect(players[0]!.src).toBe(created[0]);
    expect(players[0]!.play).toHaveBeenCalled();

    await typeAndSend("And when?", requests);
    await screen.findByText("Next week.");
    expect(spoken(service)).toEqual(["The total is ."]);
  });

  it.each([
    ["no audio chunk", [new Blob([])], async () => ({ text: "unused" }), "Nothing heard. Try speaking again.", false],
    [
      "a transcript of white space",
      [new Blob(["x"])],
      async () => ({ text: " \n\t" }),
      "Nothing heard. Try speaking again.",
      true,
    ],
    [
      "a failure without a message",
      [new Blob(["x"])],
      () => Promise.reject(new Error("")),
      "Transcription failed",
      true,
    ],
    [
      "a failure with its message",
      [new Blob(["x"])],
      () => Promise.reject(new Error("Too many requests. Wait a moment and try again.")),
      "Too many requests. Wait a moment and try again.",
      true,
    ],
  ])("%s shows its text and sends nothing", async (_name, chunks, transcript, shown, asked) => {
    recorded = chunks;
    const { service, requests } = fakeService([], transcript);
    render(<AssistantPanel prefix={P} service={service} />);
    await dictate();
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", expect.stringContaining(shown));
    expect(service.transcribe).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(requests).toHaveLength(0);
    expect(composer()).toHaveProperty("value", "");
    fireEvent.click(button("Close"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a refused microphone shows its text and stays idle; without webm the recorder takes mp4", async () => {
    const { service } = fakeService([], async () => ({ text: "hello" }));
    render(<AssistantPanel prefix={P} service={service} />);
    getUserMedia.mockRejectedValueOnce(new DOMException("denied", "NotAllowedError"));
    fireEvent.click(button("Start recording"));
    expect(await screen.findByRole("alert")).toHaveProperty(
      "textContent",
      expect.stringContaining("Microphone access denied. Please allow microphone access and try again."),
    );
    expect(button("Start recording")).toBeTruthy();

    webmSupported = false;
    await dictate();
    await waitFor(() => expect(service.transcribe).toHaveBeenCalled());
    expect(vi.mocked(service.transcribe).mock.calls[0]![0].mimeType).toBe("audio/mp4");
    // Starting again cleared the earlier error.
    await waitFor(() => expect(screen.queryByText(/Microphone access denied/)).toBeNull());
  });
});

describe("read-aloud", () => {
  it("speaks typed answers when on, never an action request or bare code, through one player", async () => {
    localStorage.setItem(P + "_voice_replies", "true");
    const { service, requests } = fakeService(
      [
        { reply: "First." },
        {
          reply: "Delete page 2?",
          actionRequest: {
            actionId: "a",
            approvalToken: "t",
            tool: "delete",
            arguments: {},
            summary: "Delete page 2",
            risk: "high",
          },
        },
        { reply: "```sh\nrm -rf x\n```" },
        { reply: "Second." },
      ],
      async () => ({ text: "" }),
    );
    const view = render(<AssistantPanel prefix={P} service={service} />);
    expect(button("Read replies aloud").getAttribute("aria-pressed")).toBe("true");
    for (const question of ["a", "b", "c", "d"]) await typeAndSend(question, requests);
    await waitFor(() => expect(spoken(service)).toEqual(["First.", "Second."]));
    expect(players).toHaveLength(1);
    await waitFor(() => expect(players[0]!.src).toBe(created[1]));
    // The second answer replaced the first: its URL is released.
    expect(revoked).toEqual([created[0]]);
    act(() => players[0]!.onended?.());
    expect(revoked).toEqual([created[0], created[1]]);

    fireEvent.click(button("Read replies aloud"));
    expect(localStorage.getItem(P + "_voice_replies")).toBe("false");
    view.unmount();
    expect(players[0]!.pause).toHaveBeenCalled();
  });

  it("a panel that goes away cancels its transcription, releases the microphone and the audio", async () => {
    localStorage.setItem(P + "_voice_replies", "true");
    let signal: AbortSignal | undefined;
    const { service, requests } = fakeService([{ reply: "Spoken." }], async () => ({ text: "" }));
    vi.mocked(service.transcribe).mockImplementation((_body, s) => {
      signal = s;
      return new Promise(() => {});
    });
    const view = render(<AssistantPanel prefix={P} service={service} />);
    await typeAndSend("hi", requests);
    await waitFor(() => expect(players[0]?.src).toBe(created[0]));

    fireEvent.click(button("Start recording"));
    await screen.findByRole("button", { name: "Stop recording" });
    fireEvent.click(button("Stop recording"));
    await screen.findByRole("button", { name: "Transcribing..." });
    expect(button("Transcribing...")).toHaveProperty("disabled", true);
    await waitFor(() => expect(signal).toBeDefined());
    view.unmount();
    expect(signal?.aborted).toBe(true);
    expect(players[0]!.pause).toHaveBeenCalled();
    expect(revoked).toEqual([created[0]]);

    // A recording still open when the panel goes releases the microphone.
    track.stop.mockClear();
    const second = render(<AssistantPanel prefix={P} service={service} />);
    fireEvent.click(button("Start recording"));
    await screen.findByRole("button", { name: "Stop recording" });
    second.unmount();
    expect(track.stop).toHaveBeenCalled();
  });
});
