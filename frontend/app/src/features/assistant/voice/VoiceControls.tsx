// The dictation button of the composer and the read-aloud toggle of the panel's header.
import { Loader2, Mic, Square, Volume2, VolumeX } from "lucide-react";
import type { Voice } from "./useVoice";

const LABELS = { idle: "voice.start", recording: "voice.stop", transcribing: "voice.transcribing" } as const;

export function DictationButton({
  voice,
  running,
  text,
}: {
  voice: Voice;
  running: boolean;
  text: (key: string) => string;
}) {
  const label = text(LABELS[voice.state]);
  return (
    <button
      type="button"
      className={`ai-dictation rounded p-1 hover:bg-secondary disabled:opacity-50 ${
        voice.state === "recording" ? "text-destructive" : ""
      } ${voice.state === "transcribing" ? "animate-pulse" : ""}`}
      aria-label={label}
      title={label}
      data-state={voice.state}
      disabled={running || voice.state === "transcribing"}
      onClick={voice.toggleRecording}
    >
      {voice.state === "recording" ? (
        <Square size={14} aria-hidden="true" />
      ) : voice.state === "transcribing" ? (
        <Loader2 size={14} aria-hidden="true" />
      ) : (
        <Mic size={14} aria-hidden="true" />
      )}
    </button>
  );
}

export function ReadAloudToggle({ voice, text }: { voice: Voice; text: (key: string) => string }) {
  const label = text("voice.repliesToggle");
  return (
    <button
      type="button"
      className={`ai-read-aloud rounded p-1 hover:bg-secondary ${voice.readAloud ? "bg-secondary" : ""}`}
      aria-label={label}
      title={label}
      aria-pressed={voice.readAloud}
      onClick={voice.toggleReadAloud}
    >
      {voice.readAloud ? <Volume2 size={14} aria-hidden="true" /> : <VolumeX size={14} aria-hidden="true" />}
    </button>
  );
}
