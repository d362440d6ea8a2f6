// The Italian texts of dictation and read-aloud in the assistant panel, spread into the Italian table.
const voiceIt = {
  voice: {
    start: "Parla ora",
    stop: "Tocca per fermare",
    transcribing: "Sto trascrivendo...",
    micDenied: "Accesso al microfono negato. Consenti l'accesso al microfono e riprova.",
    nothingHeard: "Non ho sentito nulla. Riprova a parlare.",
    repliesToggle: "Leggi le risposte ad alta voce",
    transcriptionFailed: "Trascrizione non riuscita",
  },
};

export default voiceIt;
