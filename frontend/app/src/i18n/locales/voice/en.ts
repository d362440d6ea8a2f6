// The English texts of dictation and read-aloud in the assistant panel, spread into the English table.
const voiceEn = {
  voice: {
    start: "Start recording",
    stop: "Stop recording",
    transcribing: "Transcribing...",
    micDenied: "Microphone access denied. Please allow microphone access and try again.",
    nothingHeard: "Nothing heard. Try speaking again.",
    repliesToggle: "Read replies aloud",
    transcriptionFailed: "Transcription failed",
  },
};

export default voiceEn;
