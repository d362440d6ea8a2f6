// The German texts of dictation and read-aloud in the assistant panel, spread into the German table.
const voiceDe = {
  voice: {
    start: "Aufnahme starten",
    stop: "Aufnahme beenden",
    transcribing: "Wird transkribiert...",
    micDenied: "Zugriff auf das Mikrofon verweigert. Bitte erlaube den Mikrofonzugriff und versuche es erneut.",
    nothingHeard: "Nichts gehört. Versuche es noch einmal.",
    repliesToggle: "Antworten vorlesen",
    transcriptionFailed: "Transkription fehlgeschlagen",
  },
};

export default voiceDe;
