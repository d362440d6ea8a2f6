// Dictation and read-aloud of one panel instance: the microphone and its recorder, the
// transcription that becomes a message, the read-aloud setting, and the one audio player that
// speaks the answers. Everything still running is cancelled and released when the panel goes.
import { useCallback, useEffect, useRef, useState } from "react";
import type { AssistantService } from "../service/assistantService";
import { replyToSpeak, type FinalAnswer } from "./speakable";

export type RecordingState = "idle" | "recording" | "transcribing";

export type VoiceService = Pick<AssistantService, "locale" | "transcribe" | "speak">;

export interface VoiceOptions {
  prefix: string;
  service: VoiceService;
  text: (key: string) => string;
  /** Puts a transcript into the composer and sends it; false when nothing was sent. */
  submit: (text: string) => boolean;
}

export interface Voice {
  state: RecordingState;
  error: string | null;
  clearError(): void;
  /** Starts recording when idle, stops it while recording. */
  toggleRecording(): void;
  readAloud: boolean;
  toggleReadAloud(): void;
  /** The final answer of a turn started by a user message (approval answers do not come here). */
  answered(answer: FinalAnswer): void;
}

const PREFERRED_TYPE = "audio/webm;codecs=opus";
const FALLBACK_TYPE = "audio/mp4";

function recorderType(): string {
  return typeof MediaRecorder !== "undefined" && MediaRecorder.isTypeSupported(PREFERRED_TYPE)
    ? PREFERRED_TYPE
    : FALLBACK_TYPE;
}

/** The Base64 text of a blob (what follows the first comma of its data URL). */
export function blobBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(blob);
  });
}

function isAbort(error: unknown, signal: AbortSignal): boolean {
  return signal.aborted || (error instanceof DOMException && error.name === "AbortError");
}

function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    const message = (error as { message: string }).message;
    if (message) return message;
  }
  return fallback;
}

function readSetting(key: string): boolean {
  try {
    return localStorage.getItem(key) === "true";
  } catch {
    return false;
  }
}

function writeSetting(key: string, on: boolean): void {
  try {
    localStorage.setItem(key, on ? "true" : "false");
  } catch {
    // Storage write failures are not reported.
  }
}

interface Recording {
  stream: MediaStream;
  recorder: MediaRecorder;
}

export function useVoice({ prefix, service, text, submit }: VoiceOptions): Voice {
  const settingKey = prefix + "_voice_replies";
  const [readAloud, setReadAloud] = useState(() => readSetting(settingKey));
  const [state, setState] = useState<RecordingState>("idle");
  const [error, setError] = useState<string | null>(null);

  const alive = useRef(true);
  const stateRef = useRef<RecordingState>("idle");
  const asking = useRef(false);
  const recording = useRef<Recording | null>(null);
  const transcription = useRef<AbortController | null>(null);
  const speech = useRef<AbortController | null>(null);
  const player = useRef<HTMLAudioElement | null>(null);
  const playing = useRef<string | null>(null);
  const dictated = useRef(false);
  const readAloudRef = useRef(readAloud);
  const latest = useRef({ service, text, submit });

  useEffect(() => {
    latest.current = { service, text, submit };
  }, [service, text, submit]);
  useEffect(() => {
    readAloudRef.current = readAloud;
    writeSetting(settingKey, readAloud);
  }, [settingKey, readAloud]);

  const enter = useCallback((next: RecordingState) => {
    stateRef.current = next;
    if (alive.current) setState(next);
  }, []);

  const showError = useCallback((message: string) => {
    if (alive.current) setError(message);
  }, []);

  const release = useCallback((url: string) => {
    if (playing.current === url) {
      URL.revokeObjectURL(url);
      playing.current = null;
    }
  }, []);

  const stopPlayer = useCallback(() => {
    const audio = player.current;
    if (audio) {
      audio.pause();
      audio.removeAttribute("src");
    }
    if (playing.current) release(playing.current);
  }, [release]);

  const transcribe = useCallback(
    async (chunks: Blob[], mimeType: string) => {
      transcription.current?.abort();
      const controller = new AbortController();
      transcription.current = controller;
      enter("transcribing");
      const { service: current, text: say } = latest.current;
      try {
        const dataBase64 = await blobBase64(new Blob(chunks, { type: mimeType }));
        if (controller.signal.aborted) return;
        const result = await current.transcribe({ dataBase64, mimeType, language: current.locale }, controller.signal);
        if (controller.signal.aborted || !alive.current) return;
        const heard = (typeof result?.text === "string" ? result.text : "").trim();
        if (heard === "") {
          showError(say("voice.nothingHeard"));
          return;
        }
        dictated.current = true;
        if (!latest.current.submit(heard)) dictated.current = false;
      } catch (failure) {
        if (isAbort(failure, controller.signal) || !alive.current) return;
        showError(failureText(failure, say("voice.transcriptionFailed")));
      } finally {
        if (transcription.current === controller) {
          transcription.current = null;
          enter("idle");
        }
      }
    },
    [enter, showError],
  );

  const startRecording = useCallback(async () => {
    const say = latest.current.text;
    setError(null);
    asking.current = true;
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      asking.current = false;
      showError(say("voice.micDenied"));
      return;
    }
    asking.current = false;
    if (!alive.current) {
      stream.getTracks().forEach((t) => t.stop());
      return;
    }
    const mimeType = recorderType();
    let recorder: MediaRecorder;
    try {
      recorder = new MediaRecorder(stream, { mimeType });
    } catch {
      stream.getTracks().forEach((t) => t.stop());
      showError(say("voice.micDenied"));
      return;
    }
    const chunks: Blob[] = [];
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) chunks.push(event.data);
    };
    recorder.onstop = () => {
      if (!alive.current) return;
      if (chunks.length === 0) {
        enter("idle");
        showError(latest.current.text("voice.nothingHeard"));
        return;
      }
      void transcribe(chunks, mimeType);
    };
    recording.current = { stream, recorder };
    try {
      recorder.start();
    } catch {
      recording.current = null;
      stream.getTracks().forEach((t) => t.stop());
      showError(say("voice.micDenied"));
      return;
    }
    enter("recording");
  }, [enter, showError, transcribe]);

  const stopRecording = useCallback(() => {
    const current = recording.current;
    recording.current = null;
    if (!current) return;
    if (current.recorder.state !== "inactive") current.recorder.stop();
    current.stream.getTracks().forEach((t) => t.stop());
  }, []);

  const toggleRecording = useCallback(() => {
    if (stateRef.current === "recording") stopRecording();
    else if (stateRef.current === "idle" && !asking.current) void startRecording();
  }, [startRecording, stopRecording]);

  const speak = useCallback(
    async (words: string) => {
      speech.current?.abort();
      const controller = new AbortController();
      speech.current = controller;
      try {
        const bytes = await latest.current.service.speak({ text: words }, controller.signal);
        if (controller.signal.aborted || !alive.current) return;
        const url = URL.createObjectURL(new Blob([bytes], { type: "audio/mpeg" }));
        const audio = (player.current ??= new Audio());
        stopPlayer();
        playing.current = url;
        const done = () => release(url);
        audio.onended = done;
        audio.onerror = done;
        audio.src = url;
        audio.play().catch(done);
      } catch {
        // Speech failures are not reported.
      } finally {
        if (speech.current === controller) speech.current = null;
      }
    },
    [release, stopPlayer],
  );

  const answered = useCallback(
    (answer: FinalAnswer) => {
      if (!alive.current) return;
      const words = replyToSpeak(answer, readAloudRef.current, dictated.current);
      dictated.current = false;
      if (words !== null) void speak(words);
    },
    [speak],
  );

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      transcription.current?.abort();
      speech.current?.abort();
      stopRecording();
      stopPlayer();
    };
  }, [stopRecording, stopPlayer]);

  return {
    state,
    error,
    clearError: useCallback(() => setError(null), []),
    toggleRecording,
    readAloud,
    toggleReadAloud: useCallback(() => setReadAloud((on) => !on), []),
    answered,
  };
}
