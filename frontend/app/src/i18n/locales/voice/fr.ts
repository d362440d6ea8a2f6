// The French texts of dictation and read-aloud in the assistant panel, spread into the French table.
const voiceFr = {
  voice: {
    start: "Démarrer l'enregistrement",
    stop: "Arrêter l'enregistrement",
    transcribing: "Transcription en cours...",
    micDenied: "Accès au micro refusé. Autorisez l'accès au micro et réessayez.",
    nothingHeard: "Rien entendu. Essayez de parler à nouveau.",
    repliesToggle: "Lire les réponses à voix haute",
    transcriptionFailed: "La transcription a échoué",
  },
};

export default voiceFr;
